// Commands through the system's shell on POSIX systems.
#include "posix/posix_shell.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>

// glibc declares it with _GNU_SOURCE; macOS and some BSDs do not declare it.
extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace kirbalush::posix {

namespace {

static_assert(std::atomic<pid_t>::is_always_lock_free);
std::atomic<pid_t> g_running{0};
// A command the handlers killed and reaped, with its wait status, for its
// ShellCommand to find.
std::atomic<pid_t> g_reaped{0};
std::atomic<int> g_reaped_status{0};
static_assert(std::atomic<int>::is_always_lock_free);

// A command that left its end of the exit pipe to a child of its own, or
// closed it, is looked at this often instead.
constexpr double kLookAgainSeconds = 0.05;
constexpr double kLookAgainAfterPipeSeconds = 0.001;

double monotonic_seconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

timeval to_timeval(double seconds) {
    const double whole = std::floor(seconds);
    return timeval{static_cast<time_t>(whole), static_cast<suseconds_t>((seconds - whole) * 1e6)};
}

// The command's whole process group, which its first process leads. A
// child started by fork may not have its session yet: it goes by its own id.
void kill_command(pid_t leader) {
    ::kill(-leader, SIGKILL);
    ::kill(leader, SIGKILL);
}

#ifdef NSIG
constexpr int kSignalCount = NSIG;
#else
constexpr int kSignalCount = 65;
#endif

// Forks the shell into a session of its own and execs it; -1 when fork
// fails, status 127 when the rest does.
pid_t fork_in_own_session(char* const arguments[], bool quiet) {
    // Until the exec the child runs the game's code: no signal may reach
    // the game's handlers there, which would give the terminal back.
    sigset_t every;
    sigfillset(&every);
    sigset_t previous;
    ::sigprocmask(SIG_SETMASK, &every, &previous);
    const pid_t child = ::fork();
    if (child == 0) {
        for (int signal_number = 1; signal_number < kSignalCount; ++signal_number) {
            struct sigaction action {};
            if (::sigaction(signal_number, nullptr, &action) == 0 && action.sa_handler != SIG_IGN) {
                action.sa_handler = SIG_DFL;
                action.sa_flags = 0;
                ::sigaction(signal_number, &action, nullptr);
            }
        }
        if (::setsid() < 0) {
            ::_exit(127);
        }
        if (quiet) {
            const int null = ::open("/dev/null", O_WRONLY);
            if (null < 0 || ::dup2(null, 1) < 0 || ::dup2(null, 2) < 0) {
                ::_exit(127);
            }
            if (null > 2) {
                ::close(null);
            }
        }
        ::sigprocmask(SIG_SETMASK, &previous, nullptr);
        ::execve(arguments[0], arguments, environ);
        ::_exit(127);
    }
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
    return child;
}

// A session, not only a process group of its own: a group in the game's
// session is a background job on the game's terminal, which SIGTTOU stops
// when it writes there under `stty tostop` or sets the terminal's modes. The
// new session has no controlling terminal, so job control never touches it;
// the keys that signal the foreground job reach the game alone, and the
// game's handlers kill the command.
pid_t spawn_in_own_session(char* const arguments[], bool quiet) {
#ifdef POSIX_SPAWN_SETSID
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    ::posix_spawnattr_setflags(&attributes, static_cast<short>(POSIX_SPAWN_SETSID));
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    if (quiet) {
        ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        ::posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    pid_t child = 0;
    const int failed =
        ::posix_spawn(&child, arguments[0], &actions, &attributes, arguments, environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    return failed == 0 ? child : -1;
#else
    return fork_in_own_session(arguments, quiet);
#endif
}

}  // namespace

ShellCommand::ShellCommand(const char* command, bool quiet, Start how) {
    int ends[2] = {-1, -1};
    if (::pipe(ends) == 0) {
        ::fcntl(ends[0], F_SETFD, FD_CLOEXEC);
        exit_pipe_ = ends[0];
    }
    char shell[] = "/bin/sh";
    char dash_c[] = "-c";
    char* arguments[] = {shell, dash_c, const_cast<char*>(command), nullptr};
    const pid_t child = how == Start::Spawn ? spawn_in_own_session(arguments, quiet)
                                            : fork_in_own_session(arguments, quiet);
    if (ends[1] >= 0) {
        ::close(ends[1]);
    }
    if (child > 0) {
        child_ = child;
        g_running.store(child);
    }
}

ShellCommand::~ShellCommand() {
    if (child_ > 0) {
        kill_command(child_);
        g_running.store(0);
        while (::waitpid(child_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    if (exit_pipe_ >= 0) {
        ::close(exit_pipe_);
    }
}

bool ShellCommand::reap() {
    if (child_ <= 0) {
        return true;
    }
    int status = 0;
    pid_t reaped = ::waitpid(child_, &status, WNOHANG);
    if (reaped == 0 || (reaped < 0 && errno == EINTR)) {
        return false;
    }
    // What the command left running in its group goes with it. Its first
    // process is reaped by now, but the group's id names no other group
    // while anything is left in it.
    ::kill(-child_, SIGKILL);
    g_running.store(0);
    if (reaped < 0 && g_reaped.load() == child_) {
        // The handlers reaped it, for a stop or the end of the game.
        status = g_reaped_status.load();
        g_reaped.store(0);
        reaped = child_;
    }
    status_ = reaped == child_ ? status : -1;
    child_ = -1;
    return true;
}

ShellCommand::Wait ShellCommand::wait(double timeout, int input_fd) {
    const bool limited = timeout >= 0 && std::isfinite(timeout);
    const double deadline = monotonic_seconds() + (limited ? timeout : 0);
    while (!reap()) {
        double left = limited ? deadline - monotonic_seconds() : HUGE_VAL;
        if (left <= 0) {
            return Wait::TimedOut;
        }
        left = std::min(left, exit_pipe_ >= 0 ? kLookAgainSeconds : kLookAgainAfterPipeSeconds);
        fd_set readable;
        FD_ZERO(&readable);
        int highest = -1;
        for (const int fd : {input_fd, exit_pipe_}) {
            if (fd >= 0) {
                FD_SET(fd, &readable);
                highest = std::max(highest, fd);
            }
        }
        timeval limit = to_timeval(left);
        const int ready = ::select(highest + 1, &readable, nullptr, nullptr, &limit);
        if (ready < 0 && errno != EINTR && input_fd >= 0) {
            // A select that fails for another reason would fail the same
            // way again: let the read tell what is wrong.
            return Wait::Input;
        }
        if (ready <= 0) {
            continue;  // the time to look again, or a signal
        }
        if (exit_pipe_ >= 0 && FD_ISSET(exit_pipe_, &readable)) {
            // Nothing is ever written: readable means closed.
            ::close(exit_pipe_);
            exit_pipe_ = -1;
        }
        if (input_fd >= 0 && FD_ISSET(input_fd, &readable) && !reap()) {
            return Wait::Input;
        }
    }
    return Wait::Ended;
}

int run_shell_command(const char* command, bool quiet) {
    ShellCommand running(command, quiet);
    running.wait(-1);
    return running.status();
}

void stop_running_command() {
    const pid_t running = g_running.load();
    if (running > 0) {
        kill_command(running);
        // Killed is not yet gone: on the other core the command may still
        // be finishing a write, which would land after the terminal is
        // given back.
        int status = 0;
        pid_t reaped = -1;
        while ((reaped = ::waitpid(running, &status, 0)) < 0 && errno == EINTR) {
        }
        if (reaped == running) {
            g_reaped_status.store(status);
            g_reaped.store(running);
        }
    }
}

const char* choose_clear_command(double seconds) {
    struct Choice {
        const char* check;
        const char* command;
    };
    // An older clear rejects the option it does not know, with a failure;
    // every clear fails without a terminal type it knows.
    constexpr Choice kChoices[] = {{"clear -x", "exec clear -x"}, {"clear", "exec clear"}};
    const double deadline = monotonic_seconds() + seconds;
    for (const Choice& choice : kChoices) {
        ShellCommand check(choice.check, true);
        const double left = std::max(0.0, deadline - monotonic_seconds());
        if (check.wait(left) == ShellCommand::Wait::TimedOut) {
            return nullptr;
        }
        const int status = check.status();
        if (status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            return choice.command;
        }
    }
    return nullptr;
}

}  // namespace kirbalush::posix
