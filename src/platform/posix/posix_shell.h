// Commands through the system's shell on POSIX systems.
//
// Contract: the command runs as `/bin/sh -c COMMAND` in a child process and
// is waited for. The game's own signal handling stays in force meanwhile:
// std::system would ignore SIGINT and SIGQUIT in the game for that time, so
// a signal sent to the game alone during a clear would be lost.
#pragma once

namespace kirbalush::posix {

// Returns the command's wait status, or -1 when it could not be started.
// With `quiet` its output goes to /dev/null instead of the terminal.
int run_shell_command(const char* command, bool quiet);

// Kills the command run_shell_command() is waiting for, if any: for a game
// that is stopped or ends meanwhile. Async-signal-safe.
void stop_running_command();

// The command that clears the screen: "clear -x" where the installed clear
// knows -x, so the terminal's scrollback survives every frame, and plain
// "clear" elsewhere. Asks the installed command once, writing nothing to the
// terminal. The shell execs it, so the game's own child is the command.
const char* choose_clear_command();

}  // namespace kirbalush::posix
