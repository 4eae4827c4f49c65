// Terminal text without its control sequences.
#include "windows/plain_text.h"

namespace kirbalush {

// Copies the text byte by byte but skips ESC [ through the first byte from 0x40 to 0x7e:
// "\x1b[31mA" becomes "A", and an unfinished sequence drops the rest.
std::string without_escape_sequences(std::string_view text) {
    std::string plain;
    plain.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
            i += 2;
            while (i < text.size() && (text[i] < 0x40 || text[i] > 0x7e)) {
                ++i;
            }
            continue;
        }
        plain += text[i];
    }
    return plain;
}

}  // namespace kirbalush
