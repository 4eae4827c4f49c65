// The colour selections the game shows its glyphs and texts in.
#pragma once

#include <string_view>

namespace kirbalush {

inline constexpr std::string_view kRed = "\x1b[31m";
inline constexpr std::string_view kGreen = "\x1b[32m";
inline constexpr std::string_view kYellow = "\x1b[33m";
inline constexpr std::string_view kMagenta = "\x1b[35m";
inline constexpr std::string_view kCyan = "\x1b[36m";
inline constexpr std::string_view kWhite = "\x1b[37m";

}  // namespace kirbalush
