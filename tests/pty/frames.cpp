// Frames read back from what the game wrote to its terminal.
#include "frames.h"

#include "console/escapes.h"
#include "windows/plain_text.h"

namespace kirbalush::testing {

namespace {

constexpr std::size_t kFieldRows = 20;
constexpr std::string_view kTimerLine = "Таймер ловушки: ";
constexpr std::string_view kEraseScreen = "\x1b[2J";

}  // namespace

std::vector<Frame> frames_in(std::string_view output) {
    // Where the text goes to the terminal, each redraw is a synchronized
    // update; through a pipe there is none, and the clear starts a frame.
    const std::string_view begin =
        output.find(kBeginSync) != std::string_view::npos ? kBeginSync : kEraseScreen;
    std::vector<Frame> frames;
    std::size_t start = output.find(begin);
    while (start != std::string_view::npos) {
        const std::size_t next = output.find(begin, start + 1);
        const std::string_view chunk = output.substr(start, next - start);
        const std::size_t timer = chunk.find(kTimerLine);
        const std::size_t line_end =
            timer == std::string_view::npos ? timer : chunk.find('\n', timer);
        if (line_end != std::string_view::npos) {
            Frame frame;
            frame.end = start + line_end + 1;
            const std::string plain = without_escape_sequences(chunk.substr(0, line_end));
            std::size_t line_start = 0;
            while (frame.rows.size() < kFieldRows) {
                const std::size_t end = plain.find('\n', line_start);
                if (end == std::string::npos) {
                    break;
                }
                frame.rows.push_back(plain.substr(line_start, end - line_start));
                line_start = end + 1;
            }
            frames.push_back(std::move(frame));
        }
        start = next;
    }
    return frames;
}

std::pair<int, int> anteater_in(const std::vector<std::string>& rows) {
    for (std::size_t y = 0; y < rows.size(); ++y) {
        const std::size_t x = rows[y].find('^');
        if (x != std::string::npos) {
            return {static_cast<int>(x), static_cast<int>(y)};
        }
    }
    return {-1, -1};
}

}  // namespace kirbalush::testing
