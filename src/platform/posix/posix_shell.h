// Commands through the system's shell on POSIX systems.
//
// Contract: the command runs as `/bin/sh -c COMMAND` in a child process, in
// a session of its own, and is stopped as a whole: the shell, the command
// and whatever either starts share one process group, which every kill
// reaches, so nothing the game started outlives it. The game's own signal
// handling stays in force meanwhile: std::system would ignore SIGINT and
// SIGQUIT in the game for that time, so a signal sent to the game alone
// during a clear would be lost. Whoever waits for a command can wait for
// input at the same time, so a command that never returns holds up nothing
// the player does.
#pragma once

#include <sys/types.h>

namespace kirbalush::posix {

// How long the clear command gets at start to show that it works.
inline constexpr double kClearCheckSeconds = 2.0;

class ShellCommand {
public:
    enum class Wait {
        Ended,     // the command has ended (or could not be started)
        Input,     // input is there to read on the descriptor waited on
        TimedOut,  // neither, within the time
    };
    // How the child gets its session: posix_spawn makes it where the C
    // library can (glibc, recent macOS); elsewhere fork, setsid and exec do,
    // and Spawn means that too.
    enum class Start { Spawn, Fork };

    // Starts the command. With `quiet` its output goes to /dev/null instead
    // of the terminal.
    ShellCommand(const char* command, bool quiet, Start how = Start::Spawn);
    // A command still running is killed and reaped, with all it started.
    ~ShellCommand();
    ShellCommand(const ShellCommand&) = delete;
    ShellCommand& operator=(const ShellCommand&) = delete;

    // Waits until the command ends, or input arrives on `input_fd` (none when
    // negative), or `timeout` seconds pass; a negative or infinite timeout
    // waits without limit. Once the command has ended, whatever it left
    // running is killed.
    Wait wait(double timeout, int input_fd = -1);
    // The wait status once it has ended; -1 when it could not be started or
    // has not ended.
    int status() const { return status_; }

private:
    bool reap();

    pid_t child_ = -1;
    // The read end of a pipe whose write end only the command holds: it
    // reads as ended the moment the command exits.
    int exit_pipe_ = -1;
    int status_ = -1;
};

// Runs the command to its end; returns its wait status, or -1 when it could
// not be started.
int run_shell_command(const char* command, bool quiet);

// Kills the command being waited for, if any, with everything it started,
// and returns once it is gone: for a game that is stopped or ends meanwhile.
// Async-signal-safe.
void stop_running_command();

// The command that clears the screen: "clear -x" where the installed clear
// knows -x, so the terminal's scrollback survives every frame, and plain
// "clear" elsewhere. Asks the installed command once, writing nothing to the
// terminal, within `seconds` in all. Null where clear cannot clear (TERM
// unset or unknown, no clear on PATH, a clear that fails or does not return
// in time): the game then clears with escape sequences of its own, rather
// than show the command's complaint before every frame. The shell execs the
// command, so the game's own child is the command.
const char* choose_clear_command(double seconds = kClearCheckSeconds);

}  // namespace kirbalush::posix
