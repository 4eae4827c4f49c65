// The sequences a terminal is asked and answered in while the key modes are
// settled: the kitty keyboard protocol, the device attributes and focus
// reports.
#pragma once

#include <string_view>

namespace kirbalush {

// The kitty keyboard protocol
// (https://sw.kovidgoyal.net/kitty/keyboard-protocol/), with its progressive
// enhancement flags 15: disambiguate escape codes (1), report event types:
// press, repeat and release (2), report alternate keys: the base-layout key,
// so Q works in any layout (4), and report all keys as escape codes, which is
// what makes q and Space report their releases too (8).
inline constexpr std::string_view kQueryFlags = "\x1b[?u";
// The cursor saved (DECSC) just before the flags are asked for on the
// player's own screen: st reads the query as CSI u, a restore of the cursor
// saved last, the top left corner where none was; saved right before, the
// cursor stays where it is. Where the query comes on play's screen, the
// frame's clear follows it, and nothing is saved there: a terminal may keep
// the cursor saved for the way back from the alternate screen in the same
// place.
inline constexpr std::string_view kSaveCursor =
    "\x1b"
    "7";
inline constexpr std::string_view kPushFlags = "\x1b[>15u";
inline constexpr std::string_view kSetFlags = "\x1b[=15;1u";
// Flags set to 0 before the pop: some terminals pop wrongly otherwise.
inline constexpr std::string_view kPopFlags = "\x1b[=0;1u\x1b[<u";
// An entry of no flags over those a program before the game left on: keys
// come as plain text again, as the line discipline of the prompts needs
// them, and the pop at the end gives the program's flags back untouched.
inline constexpr std::string_view kPushNoFlags = "\x1b[>0u";
// The flags without which release events cannot be trusted: event types and
// every key as an escape code.
inline constexpr int kReleaseFlags = 2 | 8;

// The primary device attributes request. Every terminal answers it, and in
// order, so its answer also marks the end of every answer asked before it.
inline constexpr std::string_view kRequestAttributes = "\x1b[c";

inline constexpr std::string_view kFocusReportsOn = "\x1b[?1004h";
inline constexpr std::string_view kFocusReportsOff = "\x1b[?1004l";

}  // namespace kirbalush
