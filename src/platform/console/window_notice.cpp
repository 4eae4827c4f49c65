// What the player is told when the window is smaller than the frame.
#include "console/window_notice.h"

#include <algorithm>

namespace kirbalush {

WindowSize size_needed(std::string_view frame) {
    WindowSize needed;
    int line = 0;
    for (std::size_t i = 0; i < frame.size(); ++i) {
        const auto byte = static_cast<unsigned char>(frame[i]);
        if (byte == '\x1b' && i + 1 < frame.size() && frame[i + 1] == '[') {
            // A control sequence takes no cell.
            i += 2;
            while (i < frame.size() && (frame[i] < 0x40 || frame[i] > 0x7e)) {
                ++i;
            }
        } else if (byte == '\n') {
            needed.columns = std::max(needed.columns, line);
            line = 0;
            ++needed.rows;
        } else if ((byte & 0xc0) != 0x80) {
            // Each character of the frame is one cell wide: a byte that
            // continues a character takes none.
            ++line;
        }
    }
    needed.columns = std::max(needed.columns, line);
    ++needed.rows;
    return needed;
}

std::string window_notice(WindowSize needed, WindowSize window) {
    if (window.columns >= needed.columns && window.rows >= needed.rows) {
        return {};
    }
    return "Окно мало для поля: нужно не меньше " + std::to_string(needed.columns) +
           " столбцов и " + std::to_string(needed.rows) + " строк, а сейчас " +
           std::to_string(window.columns) + " × " + std::to_string(window.rows) + ".";
}

}  // namespace kirbalush
