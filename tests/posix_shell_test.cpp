// Commands through the shell on POSIX: the game's signal handling stays in
// force, and the clear command is chosen without a byte on the terminal.
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "posix/posix_shell.h"
#include "stand_in_command.h"

namespace kirbalush::posix {
namespace {

// volatile sig_atomic_t is the type a signal handler may write while the interrupted code reads
// it.
volatile sig_atomic_t g_interrupts = 0;

void count_interrupt(int /*signal_number*/) {
    g_interrupts = g_interrupts + 1;
}

TEST(PosixShell, RunsTheCommandAndReportsItsStatus) {
    const int status = run_shell_command("exit 3", true);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
}

TEST(PosixShell, ASignalSentToTheGameWhileTheCommandRunsReachesIt) {
    struct sigaction counting {};
    counting.sa_handler = count_interrupt;
    sigemptyset(&counting.sa_mask);
    struct sigaction previous {};
    ASSERT_EQ(::sigaction(SIGINT, &counting, &previous), 0);
    g_interrupts = 0;
    // The shell's parent is the caller: the interrupt is aimed at it alone.
    run_shell_command("kill -INT $PPID; sleep 0.1", true);
    ::sigaction(SIGINT, &previous, nullptr);
    // The count stays 0 if the caller ignores SIGINT while the command runs. The sleep in the
    // command keeps it running while the signal arrives, and the old handler is back before this
    // check, so a failure leaves nothing installed.
    EXPECT_EQ(g_interrupts, 1);
}

// The test's own PATH starts with a folder, for as long as it lives.
class PathFirst {
public:
    explicit PathFirst(const std::string& folder) {
        const char* old_path = std::getenv("PATH");
        // Copied at once, because the setenv below may invalidate the pointer getenv returned.
        // With PATH "/usr/bin" and folder "/tmp/a" the result is "/tmp/a:/usr/bin", so a command
        // in the folder hides the system's.
        old_path_ = old_path != nullptr ? old_path : "";
        ::setenv("PATH", (folder + ":" + old_path_).c_str(), 1);
    }
    ~PathFirst() { ::setenv("PATH", old_path_.c_str(), 1); }
    // A copy would restore PATH a second time, when its own life ends.
    PathFirst(const PathFirst&) = delete;
    PathFirst& operator=(const PathFirst&) = delete;

private:
    std::string old_path_;
};

// What reaches standard output and error while `run` runs.
template <typename Run>
std::string output_of(Run run) {
    // Text still in the stdio buffers would otherwise be written into the pipe and counted as
    // output of `run`.
    std::fflush(stdout);
    std::fflush(stderr);
    int ends[2];
    EXPECT_EQ(::pipe(ends), 0);
    const int saved_out = ::dup(1);
    const int saved_err = ::dup(2);
    ::dup2(ends[1], 1);
    ::dup2(ends[1], 2);
    ::close(ends[1]);
    // Nothing reads the pipe until `run` returns, so what it writes has to fit in the pipe or it
    // blocks here.
    run();
    ::dup2(saved_out, 1);
    ::dup2(saved_err, 2);
    ::close(saved_out);
    ::close(saved_err);
    std::string text;
    char buffer[256];
    // End of file comes once every write end is closed. Restoring descriptors 1 and 2 closed this
    // process's last ones, so a child that inherited one and still runs keeps this loop waiting.
    for (ssize_t got = 0; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(ends[0]);
    return text;
}

TEST(PosixShell, ChoosesTheClearThatKeepsTheScrollbackWhereThereIsOne) {
    constexpr const char* kOwnClear = "(the game's own clear)";
    struct Case {
        const char* name;
        const char* script;
        const char* expected;
    };
    const Case cases[] = {
        {"a clear that knows -x", "echo cleared; echo noise >&2; exit 0", "exec clear -x"},
        {"an older clear", "[ \"$1\" = -x ] && { echo 'usage: clear' >&2; exit 1; }; exit 0",
         "exec clear"},
        {"a clear that cannot clear", "echo 'TERM environment variable not set.' >&2; exit 1",
         kOwnClear},
        {"a clear that never returns", "exec sleep 30", kOwnClear},
        {"a clear that returns only without -x", "[ \"$1\" = -x ] && exec sleep 30; exit 0",
         kOwnClear},
    };
    // One limit for the whole choice, not one for each try. In the last case `clear -x` uses up
    // the 0.5 s, so the plain clear is not chosen although it would succeed; a second full wait
    // would take 1.0 s and break the 0.75 s bound below.
    constexpr double kCheckSeconds = 0.5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const testing::StandInCommand clear("clear", c.script);
        const PathFirst path(clear.folder());
        const char* chosen = nullptr;
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(output_of([&chosen] { chosen = choose_clear_command(kCheckSeconds); }), "");
        // The time includes draining the pipe in output_of, so a hanging clear left alive with the
        // pipe open would show here as well.
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
        // A null result stands for the game's own clear; the text in its place only makes a
        // failure readable.
        EXPECT_STREQ(chosen != nullptr ? chosen : kOwnClear, c.expected);
        EXPECT_LT(took.count(), kCheckSeconds + 0.25);
    }
}

TEST(PosixShell, NoProcessOfAClearThatHangsAtTheStartCheckOutlivesTheCheck) {
    testing::CommandProcesses processes;
    const testing::StandInCommand clear("clear", processes.script_with_a_child("wait"));
    const PathFirst path(clear.folder());
    EXPECT_EQ(choose_clear_command(0.5), nullptr);
    EXPECT_TRUE(processes.all_gone_within(5));
}

TEST(PosixShell, NoProcessOfACommandOutlivesItsEnd) {
    // The three ways a command's life can finish; each is tried with both ways of starting it.
    enum class End {
        Stopped,    // by stop_running_command, as the game's signal handlers do
        Destroyed,  // while it runs, as when the game ends
        ByItself,   // leaving its child running
    };
    struct Case {
        const char* name;
        ShellCommand::Start start;
        End end;
    };
    const Case cases[] = {
        {"spawned, stopped", ShellCommand::Start::Spawn, End::Stopped},
        {"spawned, destroyed", ShellCommand::Start::Spawn, End::Destroyed},
        {"spawned, ended by itself", ShellCommand::Start::Spawn, End::ByItself},
        {"forked, stopped", ShellCommand::Start::Fork, End::Stopped},
        {"forked, destroyed", ShellCommand::Start::Fork, End::Destroyed},
        {"forked, ended by itself", ShellCommand::Start::Fork, End::ByItself},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::CommandProcesses processes;
        // With "wait" the shell stays until its child ends, so something else must end them both.
        // With "exit 0" the shell goes first and leaves the child behind.
        const std::string script =
            processes.script_with_a_child(c.end == End::ByItself ? "exit 0" : "wait");
        {
            ShellCommand command(script.c_str(), true, c.start);
            // Without this the command could be ended before its child exists, and the check for
            // survivors would prove nothing.
            ASSERT_TRUE(processes.started(5));
            if (c.end == End::Stopped) {
                stop_running_command();
            }
            // The destroyed case skips the wait: nothing has ended that command yet, so the wait
            // could only time out. Its destructor runs at the end of this block, before the
            // processes are counted.
            if (c.end != End::Destroyed) {
                EXPECT_EQ(command.wait(5), ShellCommand::Wait::Ended);
            }
        }
        EXPECT_TRUE(processes.all_gone_within(5));
    }
}

// A signal can come as soon as the command is started, before a forked
// child has its session of its own.
TEST(PosixShell, ACommandStoppedAsSoonAsItStartsEnds) {
    // Unlike the test above, this one does not wait for the command to be up before stopping it.
    for (const ShellCommand::Start start :
         {ShellCommand::Start::Spawn, ShellCommand::Start::Fork}) {
        SCOPED_TRACE(start == ShellCommand::Start::Spawn ? "spawned" : "forked");
        ShellCommand command("exec sleep 30", true, start);
        stop_running_command();
        ASSERT_EQ(command.wait(5), ShellCommand::Wait::Ended);
        ASSERT_TRUE(WIFSIGNALED(command.status()));
        // `exec` puts sleep in the shell's own process, so the status is that of the killed
        // process itself and not an exit code a shell made from it.
        EXPECT_EQ(WTERMSIG(command.status()), SIGKILL);
    }
}

TEST(PosixShell, AWaitForACommandEndsWhenInputArrivesOrTheCommandEnds) {
    int input[2];
    ASSERT_EQ(::pipe(input), 0);
    ShellCommand hanging("exec sleep 30", true);
    // The pipe is still empty, so only the time limit can end this wait. The byte written next is
    // never read, which keeps the descriptor readable for the second wait.
    EXPECT_EQ(hanging.wait(0.05, input[0]), ShellCommand::Wait::TimedOut);
    ASSERT_EQ(::write(input[1], "x", 1), 1);
    EXPECT_EQ(hanging.wait(5, input[0]), ShellCommand::Wait::Input);
    ::close(input[0]);
    ::close(input[1]);

    ShellCommand quick("exit 4", true);
    EXPECT_EQ(quick.wait(5), ShellCommand::Wait::Ended);
    ASSERT_TRUE(WIFEXITED(quick.status()));
    EXPECT_EQ(WEXITSTATUS(quick.status()), 4);
}

}  // namespace
}  // namespace kirbalush::posix
