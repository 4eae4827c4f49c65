// The control sequences every console is written with, named once for the
// code and its tests: the colour reset, the synchronized update, the clear
// and the alternate screen.
#pragma once

#include <string_view>

namespace kirbalush {

// The automatic reset after every printed piece.
inline constexpr std::string_view kReset = "\x1b[0m";

// Synchronized update: a terminal that knows it keeps showing the old frame
// until the end marker, so the clear never shows as a blank screen.
inline constexpr std::string_view kBeginSync = "\x1b[?2026h";
inline constexpr std::string_view kEndSync = "\x1b[?2026l";

// The screen cleared by the game itself where the clear command cannot
// clear it: the cursor to the top left, then the whole screen erased. The
// scrollback is left alone, as `clear -x` leaves it.
inline constexpr std::string_view kClearScreen = "\x1b[H\x1b[2J";

// The alternate screen: a terminal keeps no history of it, so frames drawn
// there never reach the scrollback, and leaving it shows the main screen as
// it was, with the cursor where it was.
inline constexpr std::string_view kEnterAlternateScreen = "\x1b[?1049h";
inline constexpr std::string_view kLeaveAlternateScreen = "\x1b[?1049l";

}  // namespace kirbalush
