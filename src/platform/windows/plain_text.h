// Terminal text without its control sequences, for consoles that would show
// the sequences as text.
#pragma once

#include <string>
#include <string_view>

namespace kirbalush {

// The text with every CSI sequence (ESC [ ... final byte) removed.
std::string without_escape_sequences(std::string_view text);

}  // namespace kirbalush
