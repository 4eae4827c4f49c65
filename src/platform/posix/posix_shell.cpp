// Commands through the system's shell on POSIX systems.
#include "posix_shell.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

extern char** environ;

namespace kirbalush::posix {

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
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return status;
}

const char* choose_clear_command() {
    // An older clear rejects the option it does not know, with a failure.
    const int status = run_shell_command("clear -x", true);
    const bool knows_x = status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return knows_x ? "clear -x" : "clear";
}

}  // namespace kirbalush::posix
