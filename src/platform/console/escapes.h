// The control sequences every console is written with, named once for the
// code and its tests: the colour reset, the synchronized update, the clear,
// the alternate screen and the cursor.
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

// The cursor to the top left. Written just before leaving the alternate
// screen, it makes the end read right whether the terminal has one or not:
// one that honours the switch puts the cursor back under the introduction,
// where the last frame is printed again; one that ignores it (GNU screen
// and tmux with it switched off, the Linux console) keeps the cursor on the
// last frame's first line, and the same frame is printed over itself.
inline constexpr std::string_view kCursorHome = "\x1b[H";

// The cursor is hidden while play is on the screen, as in any full-screen
// game, and shown again on every way out.
inline constexpr std::string_view kHideCursor = "\x1b[?25l";
inline constexpr std::string_view kShowCursor = "\x1b[?25h";

}  // namespace kirbalush
