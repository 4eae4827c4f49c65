// What the game has switched on in the terminal, recorded where the signal
// handlers can read it, and the switches of the terminal's modes.
//
// Contract: every change of the terminal's modes and of what the game has
// switched on goes through here, so that the record always says what an
// exit path has to undo. The record is read from signal handlers: its bits
// are atomic, and the modes saved in it are written once, before any
// handler is installed.
#pragma once

#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

#include "terminal/key_modes.h"

namespace kirbalush::posix {

// What is switched on, as the handlers see it.
enum RecordBits : int {
    kKeyMode = 1,
    kFlags = 2,
    kFocus = 4,
    kReplyDue = 8,
    kGivenBack = 16,  // restored for a stop: the shell has the terminal
    kAlternate = 32,  // on the alternate screen
    kLineMode = 64,
};
// What the game switched on besides the input modes.
inline constexpr int kStateBits = kFlags | kFocus | kReplyDue | kAlternate;

struct TerminalRecord {
    int input = STDIN_FILENO;
    int output = STDOUT_FILENO;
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

// Nanoseconds on CLOCK_MONOTONIC; safe in a signal handler.
std::int64_t now_nanoseconds();

// Saves the modes found on the record's input and derives the game's own
// from them.
void record_found_modes();

// The game's line mode for the prompts (posix_modes.h).
void enter_line_mode();
// Byte-wise input without echo (posix_modes.h).
void enter_key_mode();
// The line mode, with unread input dropped.
void leave_key_mode();
// What is switched on besides the input modes; call with signals held.
void publish(const TerminalState& state);
// What the record says is switched on besides the input modes.
TerminalState switched_on();

// The terminal was given back for a stop: the shell has it now. What was on
// stays recorded until the resume. Safe in a signal handler.
void mark_given_back();
// At the resume: whether the terminal was given back before, in which case
// nothing is switched on any more.
bool take_given_back();

}  // namespace kirbalush::posix
