// What the game has switched on in the terminal, recorded where the signal
// handlers can read it, and the switches of the terminal's modes.
//
// Contract: every change of the terminal's modes and of what the game has
// switched on goes through switch_to(), so that the record always says what
// an exit path has to undo. The record is read from signal handlers: its
// state is one atomic word, and the modes and descriptors saved in it are
// written once, before any handler is installed.
#pragma once

#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <string_view>

#include "console/terminal_state.h"

namespace kirbalush::posix {

struct TerminalRecord {
    int input = STDIN_FILENO;
    // Where the bytes that switch the terminal go: the terminal itself,
    // also when the game's text goes elsewhere; -1 when it cannot be
    // written to.
    int terminal = STDOUT_FILENO;
    termios found{};       // the terminal as the game found it
    termios line_modes{};  // the prompts' line
    termios key_modes{};   // byte-wise input without echo
    std::atomic<int> bits{0};
    std::atomic<std::int64_t> reply_deadline{0};  // nanoseconds on CLOCK_MONOTONIC
};

static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<std::int64_t>::is_always_lock_free);

// The one record of the terminal the game runs in.
TerminalRecord& record();

// The record's word and the state it stands for, both ways; `given_back`
// says the terminal was restored for a stop. Safe in a signal handler.
int bits_of(const TerminalState& state, bool given_back);
TerminalState state_of(int bits);
bool given_back_in(int bits);

// Nanoseconds on CLOCK_MONOTONIC; safe in a signal handler.
std::int64_t now_nanoseconds();

// Saves the modes found on the record's input and derives the game's own
// from them (posix_modes.h).
void record_found_modes();

// Sets the input mode `state` names, writes the bytes to the terminal and
// records the state, with the signals that would restore it held meanwhile.
void switch_to(std::string_view bytes, const TerminalState& state);
// What the record says is switched on.
TerminalState switched_on();
// Sets the termios of an input mode, as the record's switches and the
// resume do.
void set_input_mode(InputMode mode);

// At the resume, in the foreground again: sets the recorded input mode
// again, and says whether the terminal was given back before the stop, in
// which case nothing but that input mode is recorded as on any more.
bool resume_record();

}  // namespace kirbalush::posix
