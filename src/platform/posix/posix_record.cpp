// What the game has switched on in the terminal, and the switches of its modes.
#include "posix/posix_record.h"

#include <time.h>

#include "posix/posix_modes.h"
#include "posix/posix_signals.h"

namespace kirbalush::posix {

namespace {

TerminalRecord g_record;

// Sets the input mode's bit to `mode`, leaving every other bit as it is.
void mark_input_mode(int mode) {
    const int other = mode == kKeyMode ? kLineMode : kKeyMode;
    int current = g_record.bits.load();
    while (!g_record.bits.compare_exchange_weak(current, (current & ~other) | mode)) {
    }
}

}  // namespace

TerminalRecord& record() {
    return g_record;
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

void enter_line_mode() {
    const HeldSignals held;
    mark_input_mode(kLineMode);
    ::tcsetattr(g_record.input, TCSANOW, &g_record.line_modes);
}

void enter_key_mode() {
    const HeldSignals held;
    mark_input_mode(kKeyMode);
    ::tcsetattr(g_record.input, TCSANOW, &g_record.key_modes);
}

void leave_key_mode() {
    const HeldSignals held;
    ::tcsetattr(g_record.input, TCSAFLUSH, &g_record.line_modes);
    mark_input_mode(kLineMode);
}

void publish(const TerminalState& state) {
    int current = g_record.bits.load();
    int wanted = 0;
    do {
        wanted = current & (kKeyMode | kLineMode | kGivenBack);
        wanted |= state.keyboard_flags ? kFlags : 0;
        wanted |= state.focus_reports ? kFocus : 0;
        wanted |= state.alternate_screen ? kAlternate : 0;
        if (state.reply_due) {
            // Each question asked gets its full time to be answered.
            g_record.reply_deadline.store(now_nanoseconds() +
                                          static_cast<std::int64_t>(kReplySeconds * 1e9));
            wanted |= kReplyDue;
        }
    } while (!g_record.bits.compare_exchange_weak(current, wanted));
}

TerminalState switched_on() {
    const int bits = g_record.bits.load();
    TerminalState state;
    state.keyboard_flags = (bits & kFlags) != 0;
    state.focus_reports = (bits & kFocus) != 0;
    state.reply_due = (bits & kReplyDue) != 0;
    state.alternate_screen = (bits & kAlternate) != 0;
    return state;
}

void mark_given_back() {
    g_record.bits.store(kGivenBack | (g_record.bits.load() & kStateBits));
}

bool take_given_back() {
    int current = g_record.bits.load();
    while (!g_record.bits.compare_exchange_weak(
        current, (current & kGivenBack) != 0 ? current & (kKeyMode | kLineMode) : current)) {
    }
    return (current & kGivenBack) != 0;
}

}  // namespace kirbalush::posix
