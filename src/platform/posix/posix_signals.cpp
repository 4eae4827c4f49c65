// Signals on POSIX systems.
#include "posix/posix_signals.h"

namespace kirbalush::posix {

void install_handler(int signal_number, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    // Nothing else interrupts a restore halfway.
    sigfillset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (!ignored(signal_number)) {
        ::sigaction(signal_number, &action, nullptr);
    }
}

bool ignored(int signal_number) {
    struct sigaction action {};
    ::sigaction(signal_number, nullptr, &action);
    return action.sa_handler == SIG_IGN;
}

sigset_t ending_signals_and_stop() {
    sigset_t held;
    sigemptyset(&held);
    for (const int signal_number : kEndingSignals) {
        sigaddset(&held, signal_number);
    }
    sigaddset(&held, SIGTSTP);
    return held;
}

sigset_t stop_and_continue() {
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGTSTP);
    sigaddset(&held, SIGCONT);
    return held;
}

SignalHold::SignalHold(const sigset_t& held) {
    ::sigprocmask(SIG_BLOCK, &held, &previous_);
}

SignalHold::~SignalHold() {
    ::sigprocmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace kirbalush::posix
