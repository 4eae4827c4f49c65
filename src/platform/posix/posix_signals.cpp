// The signal handlers that give the terminal back on POSIX systems.
#include "posix/posix_signals.h"

#include <cerrno>
#include <cstdlib>
#include <exception>

#include "posix/posix_job_control.h"
#include "posix/posix_record.h"
#include "posix/posix_restore.h"
#include "posix/posix_shell.h"

namespace kirbalush::posix {

namespace {

std::terminate_handler g_previous_terminate = nullptr;

// Signals whose default action ends the game and that the game can catch
// before it does. Faults (SIGSEGV and the like) come after them: they cannot
// be held off.
constexpr int kEndingSignals[] = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGPIPE, SIGALRM,
                                  SIGUSR1, SIGUSR2, SIGVTALRM, SIGXCPU, SIGXFSZ};
constexpr int kFaults[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGSYS};

void install(int signal_number, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    // Nothing else interrupts a restore halfway.
    sigfillset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    struct sigaction previous {};
    ::sigaction(signal_number, nullptr, &previous);
    // A signal the parent told us to ignore (nohup) stays ignored.
    if (previous.sa_handler != SIG_IGN) {
        ::sigaction(signal_number, &action, nullptr);
    }
}

void on_ending_signal(int signal_number) {
    // A clear still running would finish on the shell's screen.
    stop_running_command();
    restore_terminal(Leaving::Signal);
    // Die of the same signal, so the shell sees it (130 for Ctrl+C).
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
}

void on_stop(int signal_number) {
    const int saved_errno = errno;
    // A clear cut short by the stop must not finish on the shell's screen
    // once the job goes on in the background.
    stop_running_command();
    restore_terminal(Leaving::Stop);
    ::signal(signal_number, SIG_DFL);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, signal_number);
    ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    ::raise(signal_number);
    // Running again: the key modes are set up anew once the game is back in
    // the foreground.
    install(SIGTSTP, on_stop);
    note_continued();
    errno = saved_errno;
}

void on_continue(int /*signal_number*/) {
    note_continued();
}

void on_terminate() {
    restore_at_exit();
    if (g_previous_terminate != nullptr) {
        g_previous_terminate();
    }
    std::abort();
}

}  // namespace

void install_restore(int input_fd, int terminal_fd) {
    record().input = input_fd;
    record().terminal = terminal_fd;
    // A game started in the background (`&`) leaves the terminal to the
    // shell until `fg`: the modes it has meanwhile are the line editor's,
    // not the ones to give back.
    install(SIGCONT, on_continue);
    wait_for_foreground();
    record_found_modes();

    for (const int signal_number : kEndingSignals) {
        install(signal_number, on_ending_signal);
    }
    for (const int signal_number : kFaults) {
        install(signal_number, on_ending_signal);
    }
    install(SIGTSTP, on_stop);
    std::atexit(restore_at_exit);
    g_previous_terminate = std::set_terminate(on_terminate);
}

HeldSignals::HeldSignals() {
    sigset_t held;
    sigemptyset(&held);
    for (const int signal_number : kEndingSignals) {
        sigaddset(&held, signal_number);
    }
    sigaddset(&held, SIGTSTP);
    ::sigprocmask(SIG_BLOCK, &held, &previous_);
}

HeldSignals::~HeldSignals() {
    ::sigprocmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace kirbalush::posix
