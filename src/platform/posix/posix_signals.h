// Signals on POSIX systems: which ones end or stop the game, how a handler
// is installed, and holding them off for a while.
#pragma once

#include <signal.h>

namespace kirbalush::posix {

// Signals whose default action ends the game and that the game can catch
// before it does. Faults (SIGSEGV and the like) come apart: they cannot be
// held off.
inline constexpr int kEndingSignals[] = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGPIPE, SIGALRM,
                                         SIGUSR1, SIGUSR2, SIGVTALRM, SIGXCPU, SIGXFSZ};
inline constexpr int kFaults[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGSYS};

// Installs `handler`, with every other signal held while it runs, unless the
// game was started with the signal ignored (nohup): that stays ignored.
void install_handler(int signal_number, void (*handler)(int));

// Whether the game was started with the signal ignored, as one started in
// the background of a shell without job control is with Ctrl+\.
bool ignored(int signal_number);

// The ending signals and the stop: what a switch of the terminal's state is
// held off from, so that the handlers see it as one step.
sigset_t ending_signals_and_stop();
// The stop and the continue: a wait that looks at the continue first holds
// them until it waits.
sigset_t stop_and_continue();

// Holds off the signals for as long as it lives; the ones that arrive
// meanwhile are handled as soon as it ends.
class SignalHold {
public:
    explicit SignalHold(const sigset_t& held);
    ~SignalHold();
    SignalHold(const SignalHold&) = delete;
    SignalHold& operator=(const SignalHold&) = delete;

    // The mask as it was: a wait that is to end at the held signals waits
    // with it.
    const sigset_t& previous() const { return previous_; }

private:
    sigset_t previous_{};
};

}  // namespace kirbalush::posix
