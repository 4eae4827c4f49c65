// The control sequences the platform writes, named once for the code and its
// tests, and terminal text without its control sequences.
#pragma once

#include <string>
#include <string_view>

namespace kirbalush {

// The automatic reset after every printed piece.
inline constexpr std::string_view kReset = "\x1b[0m";

// Synchronized update: a terminal that knows it keeps showing the old frame
// until the end marker, so the clear never shows as a blank screen.
inline constexpr std::string_view kBeginSync = "\x1b[?2026h";
inline constexpr std::string_view kEndSync = "\x1b[?2026l";

// The keyboard protocol. Flags 15: unambiguous keys (1), press, repeat and
// release events (2), the base-layout key, so Q works in any layout (4), and
// every key as an escape code, which is what makes q and Space report their
// releases too (8).
inline constexpr std::string_view kQueryFlags = "\x1b[?u";
inline constexpr std::string_view kPushFlags = "\x1b[>15u";
inline constexpr std::string_view kSetFlags = "\x1b[=15;1u";
// Flags set to 0 before the pop: some terminals pop wrongly otherwise.
inline constexpr std::string_view kPopFlags = "\x1b[=0;1u\x1b[<u";
// The flags without which release events cannot be trusted: event types and
// every key as an escape code.
inline constexpr int kReleaseFlags = 2 | 8;

// The primary device attributes request. Every terminal answers it, and in
// order, so its answer also marks the end of every answer asked before it.
inline constexpr std::string_view kRequestAttributes = "\x1b[c";

// The screen cleared by the game itself where the clear command cannot
// clear it: the cursor to the top left, then the whole screen erased. The
// scrollback is left alone, as `clear -x` leaves it.
inline constexpr std::string_view kClearScreen = "\x1b[H\x1b[2J";

// The alternate screen: a terminal keeps no history of it, so frames drawn
// there never reach the scrollback, and leaving it shows the main screen as
// it was, with the cursor where it was.
inline constexpr std::string_view kEnterAlternateScreen = "\x1b[?1049h";
inline constexpr std::string_view kLeaveAlternateScreen = "\x1b[?1049l";

inline constexpr std::string_view kFocusReportsOn = "\x1b[?1004h";
inline constexpr std::string_view kFocusReportsOff = "\x1b[?1004l";

// The text with every CSI sequence (ESC [ ... final byte) removed, for
// consoles that would show the sequences as text.
std::string without_escape_sequences(std::string_view text);

}  // namespace kirbalush
