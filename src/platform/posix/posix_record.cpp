// What the game has switched on in the terminal, and the switches of its modes.
#include "posix/posix_record.h"

#include <time.h>

#include "posix/posix_modes.h"
#include "posix/posix_output.h"
#include "posix/posix_signals.h"
#include "terminal/key_modes.h"

namespace kirbalush::posix {

namespace {

TerminalRecord g_record;

enum Bits : int {
    kInputMask = 3,  // the InputMode
    kPromptFlags = 4,
    kFlags = 8,
    kFocus = 16,
    kAlternate = 32,
    kCursorHidden = 64,
    kReplyDue = 128,
    kGivenBack = 256,
};

}  // namespace

TerminalRecord& record() {
    return g_record;
}

int bits_of(const TerminalState& state, bool given_back) {
    return static_cast<int>(state.input) | (state.prompt_flags ? kPromptFlags : 0) |
           (state.keyboard_flags ? kFlags : 0) | (state.focus_reports ? kFocus : 0) |
           (state.alternate_screen ? kAlternate : 0) | (state.cursor_hidden ? kCursorHidden : 0) |
           (state.reply_due ? kReplyDue : 0) | (given_back ? kGivenBack : 0);
}

TerminalState state_of(int bits) {
    TerminalState state;
    state.input = static_cast<InputMode>(bits & kInputMask);
    state.prompt_flags = (bits & kPromptFlags) != 0;
    state.keyboard_flags = (bits & kFlags) != 0;
    state.focus_reports = (bits & kFocus) != 0;
    state.alternate_screen = (bits & kAlternate) != 0;
    state.cursor_hidden = (bits & kCursorHidden) != 0;
    state.reply_due = (bits & kReplyDue) != 0;
    return state;
}

bool given_back_in(int bits) {
    return (bits & kGivenBack) != 0;
}

std::int64_t now_nanoseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void record_found_modes() {
    ::tcgetattr(g_record.input, &g_record.found);
    const bool controlling = ::tcgetpgrp(g_record.input) != -1;
    g_record.line_modes = line_modes(g_record.found, controlling);
    g_record.key_modes = key_modes(g_record.found, controlling);
}

void set_input_mode(InputMode mode) {
    switch (mode) {
    case InputMode::Found:
        ::tcsetattr(g_record.input, TCSANOW, &g_record.found);
        return;
    case InputMode::Line:
        ::tcsetattr(g_record.input, TCSANOW, &g_record.line_modes);
        return;
    case InputMode::Keys:
        ::tcsetattr(g_record.input, TCSANOW, &g_record.key_modes);
        return;
    }
}

void switch_to(std::string_view bytes, const TerminalState& state) {
    const HeldSignals held;
    const TerminalState current = state_of(g_record.bits.load());
    if (state.input != current.input) {
        // Nothing is dropped: the game has read all that play left, and a
        // key that comes as the mode changes (an Enter, an end of input)
        // was typed for the prompt.
        set_input_mode(state.input);
    }
    if (state.reply_due && !bytes.empty()) {
        // Each question asked gets its full time to be answered.
        g_record.reply_deadline.store(now_nanoseconds() +
                                      static_cast<std::int64_t>(kReplySeconds * 1e9));
    }
    g_record.bits.store(bits_of(state, false));
    if (g_record.terminal >= 0) {
        write_all(g_record.terminal, bytes);
    }
}

TerminalState switched_on() {
    return state_of(g_record.bits.load());
}

bool resume_record() {
    const HeldSignals held;
    const int bits = g_record.bits.load();
    const bool given_back = given_back_in(bits);
    TerminalState now = state_of(bits);
    if (given_back) {
        TerminalState back;
        back.input = now.input;
        now = back;
        g_record.bits.store(bits_of(now, false));
    }
    // The shell set its own modes while the game was stopped, whether or
    // not the game gave the terminal back.
    if (now.input != InputMode::Found) {
        set_input_mode(now.input);
    }
    return given_back;
}

}  // namespace kirbalush::posix
