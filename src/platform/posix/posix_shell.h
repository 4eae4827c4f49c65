// Commands through the system's shell on POSIX systems, and the decisions
// about the command that clears the screen.
//
// Contract: the command runs as `/bin/sh -c COMMAND` in a child process, in
// a session of its own, and is stopped as a whole: the shell, the command
// and whatever either starts share one process group, which every kill
// reaches, so nothing the game started outlives it. The game's own signal
// handling stays in force meanwhile: std::system would ignore SIGINT and
// SIGQUIT in the game for that time, so a signal sent to the game alone
// during a clear would be lost. Nothing here waits: whoever runs a command
// waits for its end and for input at once (posix_input.h), so a command that
// never returns holds up nothing the player does.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <string_view>

namespace kirbalush::posix {

// The command being run, where the signal handlers find it.
class RunningCommand {
public:
    // Kills the command being run, if any, with everything it started, and
    // returns once it is gone, keeping its wait status for whoever runs it:
    // for a game that is stopped or ends meanwhile. Async-signal-safe.
    void stop();

private:
    friend class ShellCommand;
    static_assert(std::atomic<pid_t>::is_always_lock_free);
    static_assert(std::atomic<int>::is_always_lock_free);
    std::atomic<pid_t> running_{0};
    // A command stop() killed and reaped, with its wait status.
    std::atomic<pid_t> reaped_{0};
    std::atomic<int> reaped_status_{0};
};

class ShellCommand {
public:
    // How the child gets its session: posix_spawn makes it where the C
    // library can (glibc, recent macOS); elsewhere fork, setsid and exec do,
    // and Spawn means that too.
    enum class Start { Spawn, Fork };
    // No output at all, its complaints included: for the checks.
    static constexpr int kQuiet = -1;

    // Starts the command, with its standard output on `output_fd` (kQuiet:
    // /dev/null, standard error too) and `running` telling the handlers.
    ShellCommand(const char* command, RunningCommand& running, int output_fd,
                 Start how = Start::Spawn);
    // A command still running is killed and reaped, with all it started.
    ~ShellCommand();
    ShellCommand(const ShellCommand&) = delete;
    ShellCommand& operator=(const ShellCommand&) = delete;

    // Readable the moment the command exits: the read end of a pipe whose
    // write end only the command holds. -1 where there is none, or once it
    // has been seen readable: then the command is looked at now and then.
    int exit_fd() const { return exit_pipe_; }
    void exit_seen();
    // Whether the command has ended, reaping it if it has; once it has,
    // whatever it left running is killed.
    bool reap();
    // The wait status once it has ended; -1 when it could not be started.
    int status() const { return status_; }
    // Whether the signal handlers ended it, for a stop or the end of the game.
    bool stopped() const { return stopped_; }

private:
    RunningCommand& running_;
    pid_t child_ = -1;
    int exit_pipe_ = -1;
    int status_ = -1;
    bool stopped_ = false;
};

// The clears the game can run, most wanted first: "clear -x" keeps the
// terminal's scrollback; an older clear knows no -x. The shell execs the
// command, so the game's own child is the command.
struct ClearChoice {
    const char* check;    // asked at the start, quietly
    const char* command;  // run before every frame
};
inline constexpr ClearChoice kClearChoices[] = {{"clear -x", "exec clear -x"},
                                                {"clear", "exec clear"}};
inline constexpr std::size_t kClearChoiceCount = 2;

// How long the clear command gets at start to show that it works.
inline constexpr double kClearCheckSeconds = 2.0;

// How a check of a clear went.
enum class ClearCheck { Works, Fails, TimedOut };

// After the check of kClearChoices[index]: the index of the clear to run;
// the next index to check; or kClearChoiceCount where none can clear (TERM
// unset or unknown, no clear on PATH, a clear that fails or does not return
// in time). The game then clears with escape sequences of its own, rather
// than show the command's complaint before every frame.
struct ClearDecision {
    bool chosen = false;
    std::size_t index = kClearChoiceCount;
};
ClearDecision after_clear_check(std::size_t index, ClearCheck check);

// What the game does after the clear of a frame ended.
enum class ClearFallback {
    None,       // it cleared, or a stop cut it short and the frame is drawn again
    ThisFrame,  // the game clears this frame itself and runs the clear next time
    FromNowOn,  // the game clears this frame and every one after it itself
};
// `status`: the wait status, -1 when it could not be started; `stopped`:
// the game's handlers ended it.
ClearFallback fallback_after_clear(int status, bool stopped);

}  // namespace kirbalush::posix
