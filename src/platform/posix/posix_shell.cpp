// Commands through the system's shell on POSIX systems.
#include "posix_shell.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <cerrno>

// glibc declares it with _GNU_SOURCE; macOS and some BSDs do not declare it.
extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace kirbalush::posix {

namespace {

static_assert(std::atomic<pid_t>::is_always_lock_free);
std::atomic<pid_t> g_running{0};

}  // namespace

int run_shell_command(const char* command, bool quiet) {
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    if (quiet) {
        ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        ::posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    char shell[] = "/bin/sh";
    char dash_c[] = "-c";
    char* arguments[] = {shell, dash_c, const_cast<char*>(command), nullptr};
    pid_t child = 0;
    const int failed = ::posix_spawn(&child, shell, &actions, nullptr, arguments, environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        return -1;
    }
    g_running.store(child);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            status = -1;
            break;
        }
    }
    g_running.store(0);
    return status;
}

void stop_running_command() {
    const pid_t running = g_running.load();
    if (running > 0) {
        ::kill(running, SIGKILL);
    }
}

const char* choose_clear_command() {
    // An older clear rejects the option it does not know, with a failure.
    const int status = run_shell_command("clear -x", true);
    const bool knows_x = status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return knows_x ? "exec clear -x" : "exec clear";
}

}  // namespace kirbalush::posix
