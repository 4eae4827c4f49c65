// Commands through the system's shell on POSIX systems.
#include "posix/posix_shell.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

// glibc declares it with _GNU_SOURCE; macOS and some BSDs do not declare it.
extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace kirbalush::posix {

namespace {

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
pid_t fork_in_own_session(char* const arguments[], int output_fd) {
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
        if (output_fd == ShellCommand::kQuiet) {
            const int null = ::open("/dev/null", O_WRONLY);
            if (null < 0 || ::dup2(null, 1) < 0 || ::dup2(null, 2) < 0) {
                ::_exit(127);
            }
            if (null > 2) {
                ::close(null);
            }
        } else if (output_fd != STDOUT_FILENO && ::dup2(output_fd, STDOUT_FILENO) < 0) {
            ::_exit(127);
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
pid_t spawn_in_own_session(char* const arguments[], int output_fd) {
#ifdef POSIX_SPAWN_SETSID
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    ::posix_spawnattr_setflags(&attributes, static_cast<short>(POSIX_SPAWN_SETSID));
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    if (output_fd == ShellCommand::kQuiet) {
        ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        ::posix_spawn_file_actions_adddup2(&actions, 1, 2);
    } else if (output_fd != STDOUT_FILENO) {
        // Where the frames go, whatever standard output is: a dup2 leaves
        // the copy open across the exec, where the original may not be.
        ::posix_spawn_file_actions_adddup2(&actions, output_fd, STDOUT_FILENO);
    }
    pid_t child = 0;
    const int failed =
        ::posix_spawn(&child, arguments[0], &actions, &attributes, arguments, environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    return failed == 0 ? child : -1;
#else
    return fork_in_own_session(arguments, output_fd);
#endif
}

}  // namespace

void RunningCommand::stop() {
    const pid_t running = running_.load();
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
            reaped_status_.store(status);
            reaped_.store(running);
        }
    }
}

ShellCommand::ShellCommand(const char* command, RunningCommand& running, int output_fd, Start how)
    : running_(running) {
    int ends[2] = {-1, -1};
    if (::pipe(ends) == 0) {
        ::fcntl(ends[0], F_SETFD, FD_CLOEXEC);
        exit_pipe_ = ends[0];
    }
    char shell[] = "/bin/sh";
    char dash_c[] = "-c";
    char* arguments[] = {shell, dash_c, const_cast<char*>(command), nullptr};
    const pid_t child = how == Start::Spawn ? spawn_in_own_session(arguments, output_fd)
                                            : fork_in_own_session(arguments, output_fd);
    if (ends[1] >= 0) {
        ::close(ends[1]);
    }
    if (child > 0) {
        child_ = child;
        running_.running_.store(child);
    }
}

ShellCommand::~ShellCommand() {
    if (child_ > 0) {
        kill_command(child_);
        running_.running_.store(0);
        while (::waitpid(child_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    exit_seen();
}

void ShellCommand::exit_seen() {
    if (exit_pipe_ >= 0) {
        ::close(exit_pipe_);
        exit_pipe_ = -1;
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
    running_.running_.store(0);
    if (reaped < 0 && running_.reaped_.load() == child_) {
        // The handlers reaped it, for a stop or the end of the game.
        status = running_.reaped_status_.load();
        running_.reaped_.store(0);
        reaped = child_;
        stopped_ = true;
    }
    status_ = reaped == child_ ? status : -1;
    child_ = -1;
    return true;
}

ClearDecision after_clear_check(std::size_t index, ClearCheck check) {
    switch (check) {
    case ClearCheck::Works:
        return {true, index};
    case ClearCheck::Fails:
        // An older clear rejects the option it does not know, with a
        // failure; every clear fails without a terminal type it knows.
        return {false, index + 1 < kClearChoiceCount ? index + 1 : kClearChoiceCount};
    case ClearCheck::TimedOut:
        break;
    }
    return {};
}

ClearFallback fallback_after_clear(int status, bool stopped) {
    if (stopped) {
        // Cut short by a stop or by the end of the game: no failure.
        return ClearFallback::None;
    }
    if (status == -1) {
        return ClearFallback::ThisFrame;
    }
    if (WIFEXITED(status)) {
        // A clear that fails once fails for good: the terminal's type and
        // the command do not change during a game.
        return WEXITSTATUS(status) == 0 ? ClearFallback::None : ClearFallback::FromNowOn;
    }
    // Ended by a signal someone else sent, or a crash: this frame went
    // uncleared.
    return ClearFallback::ThisFrame;
}

}  // namespace kirbalush::posix
