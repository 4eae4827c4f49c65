// Giving the terminal back on POSIX systems, on every way out.
//
// Contract: this is the one cleanup point. install_restore() waits until the
// game runs in the foreground (a game started with `&` stops until `fg`),
// saves the terminal's modes as found then and installs, before anything is
// changed, the
// handlers that undo what the game switched on: on the ending signals
// (Ctrl+C, SIGTERM, SIGHUP, a closed pipe, a crash, ...), on exit(), on
// std::terminate, and on a stop (Ctrl+Z), after which the game stays away
// from the terminal until it runs in the foreground again. What is switched
// on is known from enter_key_mode(), leave_key_mode() and publish(); the
// handlers use only async-signal-safe calls.
//
// A terminal that was given back for a stop is not touched again by an
// ending signal, and neither is one whose foreground belongs to another job:
// the shell owns it then. A request still unanswered gets a short, bounded
// time for its answer to arrive, which is dropped, so it does not end up in
// the shell's input; so does a pop of the keyboard flags, which goes out
// with a request behind it, so that keys the terminal reported before it
// took the pop are dropped as well.
#pragma once

#include <signal.h>

#include <optional>

#include "terminal/key_modes.h"

namespace kirbalush::posix {

void install_restore(int input_fd, int output_fd);

// Holds off the stop and the ending signals for as long as it lives, so that
// the handlers see a switch of the terminal's state as one step. The signals
// that arrive meanwhile are handled as soon as it ends.
class HeldSignals {
public:
    HeldSignals();
    ~HeldSignals();
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;

private:
    sigset_t previous_{};
};

// The game's line mode for the prompts (posix_modes.h).
void enter_line_mode();
// Byte-wise input without echo (posix_modes.h).
void enter_key_mode();
// The line mode, with unread input dropped.
void leave_key_mode();
// What is switched on besides the input modes; call with signals held.
void publish(const TerminalState& state);

// After a stop and a continue: once the game runs in the foreground, whether
// the terminal was given back before the stop. A game continued in the
// background (`bg`) stops again here, as a program does that touches the
// terminal from the background, until it is brought to the foreground.
std::optional<bool> take_resume();

// Gives the terminal back as at exit; nothing when nothing is switched on.
void restore_at_exit();

}  // namespace kirbalush::posix
