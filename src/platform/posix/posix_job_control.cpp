// Job control on POSIX systems.
#include "posix/posix_job_control.h"

#include <time.h>
#include <unistd.h>

namespace kirbalush::posix {

namespace {

void stop_in_background(int fd, const ContinueFlag& continued) {
    struct sigaction output_stop {};
    ::sigaction(SIGTTOU, nullptr, &output_stop);
    sigset_t blocked;
    ::sigprocmask(SIG_BLOCK, nullptr, &blocked);
    if (output_stop.sa_handler == SIG_IGN || sigismember(&blocked, SIGTTOU) == 1) {
        // The kernel would let the change below through.
        ::raise(SIGSTOP);
    } else {
        // Claiming the foreground for the game's own group is a change of
        // the terminal: the kernel stops the job for it only while the job
        // is in the background, even if the shell brought it forward a
        // moment ago. Repeated once the job runs in the foreground, it
        // changes nothing (setting modes read before the stop would undo
        // the modes the shell set meanwhile).
        ::tcsetpgrp(fd, ::getpgrp());
    }
    if (!continued.raised()) {
        // Nobody stopped us: an orphaned process group ignores stop signals.
        // Look again in a while rather than spin.
        const timespec pause{0, 100'000'000};
        ::nanosleep(&pause, nullptr);
    }
}

}  // namespace

bool in_background(int fd) {
    // No controlling terminal at all means no job control: never background.
    const pid_t foreground = ::tcgetpgrp(fd);
    return foreground != -1 && foreground != ::getpgrp();
}

void wait_for_foreground(int fd, ContinueFlag& continued) {
    while (true) {
        continued.lower();
        if (!in_background(fd)) {
            return;
        }
        stop_in_background(fd, continued);
    }
}

}  // namespace kirbalush::posix
