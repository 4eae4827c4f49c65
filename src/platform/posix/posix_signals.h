// The signal handlers that give the terminal back on POSIX systems, on every
// way out.
//
// Contract: install_restore() waits until the game runs in the foreground (a
// game started with `&` stops until `fg`), saves the terminal's modes as
// found then (posix_record.h) and installs, before anything is changed, the
// handlers that undo what the game switched on (posix_restore.h): on the
// ending signals (Ctrl+C, SIGTERM, SIGHUP, a closed pipe, a crash, ...), on
// exit(), on std::terminate, and on a stop (Ctrl+Z), after which the game
// stays away from the terminal until it runs in the foreground again
// (posix_job_control.h). The handlers use only async-signal-safe calls.
#pragma once

#include <signal.h>

namespace kirbalush::posix {

// `terminal_fd`: where the bytes that switch the terminal go (-1: nowhere).
void install_restore(int input_fd, int terminal_fd);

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

}  // namespace kirbalush::posix
