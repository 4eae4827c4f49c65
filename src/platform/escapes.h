// Terminal text without its control sequences.
#pragma once

#include <string>
#include <string_view>

namespace kirbalush {

// The text with every CSI sequence (ESC [ ... final byte) removed, for
// consoles that would show the sequences as text.
std::string without_escape_sequences(std::string_view text);

}  // namespace kirbalush
