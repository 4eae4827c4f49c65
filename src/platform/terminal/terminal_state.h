// What the game has switched on in its terminal: the one record of it, which
// every way out reads to give the terminal back as it was found.
#pragma once

#include <cstdint>

namespace kirbalush {

// How the terminal takes what the player types.
enum class InputMode : std::uint8_t {
    Found,  // as the game found it: the game has changed nothing
    Line,   // the prompts' line, edited and echoed by the terminal itself
    Keys,   // key by key, unechoed: play, and the terminal's answers
};

// What the game can switch on in a terminal besides its input mode. A new
// switch goes here, and into the order it is switched off in
// (switching_off.h), which checks that it is there.
enum class Switch : std::uint8_t {
    // An entry of no keyboard flags pushed over flags a program before the
    // game left on, so that the prompts get their keys as plain text.
    PromptEntry,
    // Play's keyboard flags, pushed on the screen play is drawn on.
    KeyboardFlags,
    FocusReports,
    // The frames are drawn on the alternate screen.
    AlternateScreen,
    CursorHidden,
};
inline constexpr int kSwitchCount = 5;

// Requests out at once whose answers (device attributes, each) are still to
// come: the key modes' question and a frame's.
inline constexpr int kMostAnswersDue = 3;

struct TerminalState {
    InputMode input = InputMode::Found;
    std::uint8_t switches = 0;  // a bit for each Switch that is on
    // Answers asked for and not yet in: they must not be left for the shell
    // to read.
    std::uint8_t answers_due = 0;

    static constexpr std::uint8_t bit(Switch which) {
        return static_cast<std::uint8_t>(1U << static_cast<unsigned>(which));
    }
    constexpr bool on(Switch which) const { return (switches & bit(which)) != 0; }
    constexpr void set(Switch which, bool is_on = true) {
        switches =
            static_cast<std::uint8_t>(is_on ? switches | bit(which) : switches & ~bit(which));
    }
    constexpr bool operator==(const TerminalState&) const = default;
};

// The state as one word and back, for a record that signal handlers read:
// the input mode, then the switches, then the answers due.
inline constexpr int kInputBits = 2;
inline constexpr int kAnswerBits = 2;
inline constexpr int kStateBits = kInputBits + kSwitchCount + kAnswerBits;
static_assert(static_cast<int>(InputMode::Keys) < (1 << kInputBits));
static_assert(kMostAnswersDue < (1 << kAnswerBits));

constexpr int bits_of(const TerminalState& state) {
    return static_cast<int>(state.input) | (state.switches << kInputBits) |
           (state.answers_due << (kInputBits + kSwitchCount));
}

constexpr TerminalState state_of(int bits) {
    TerminalState state;
    state.input = static_cast<InputMode>(bits & ((1 << kInputBits) - 1));
    state.switches = static_cast<std::uint8_t>((bits >> kInputBits) & ((1 << kSwitchCount) - 1));
    state.answers_due =
        static_cast<std::uint8_t>((bits >> (kInputBits + kSwitchCount)) & ((1 << kAnswerBits) - 1));
    return state;
}

// What a stop that gave the terminal back leaves recorded: only the input
// mode, which the game sets again when it runs on, where the shell had
// set its own; everything else is off, and its answers were dropped.
constexpr TerminalState kept_over_stop(const TerminalState& state) {
    TerminalState kept;
    kept.input = state.input;
    return kept;
}

}  // namespace kirbalush
