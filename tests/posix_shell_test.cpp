// Commands through the shell on POSIX: the game's signal handling stays in
// force, and the clear command is chosen without a byte on the terminal.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "posix/posix_clock.h"
#include "posix/posix_console.h"
#include "posix/posix_shell.h"
#include "stand_in_command.h"

namespace kirbalush::posix {
namespace {

// volatile sig_atomic_t is the type a signal handler may write while the interrupted code reads
// it.
volatile sig_atomic_t g_interrupts = 0;

// Runs the command quietly to its end; its wait status, or -1 when it could
// not be started.
int run_quietly(const char* command) {
    RunningCommand running;
    ShellCommand started(command, running, ShellCommand::kQuiet);
    EXPECT_TRUE(wait_for_command(started, monotonic_seconds() + 5));
    return started.status();
}

bool ends_within(ShellCommand& command, double seconds) {
    return wait_for_command(command, monotonic_seconds() + seconds);
}

void count_interrupt(int /*signal_number*/) {
    g_interrupts = g_interrupts + 1;
}

TEST(PosixShell, RunsTheCommandAndReportsItsStatus) {
    const int status = run_quietly("exit 3");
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
    run_quietly("kill -INT $PPID; sleep 0.1");
    ::sigaction(SIGINT, &previous, nullptr);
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
    constexpr double kCheckSeconds = 0.5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const testing::StandInCommand clear("clear", c.script);
        const PathFirst path(clear.folder());
        const char* chosen = nullptr;
        RunningCommand running;
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(output_of([&] { chosen = choose_clear(running, kCheckSeconds); }), "");
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
        EXPECT_STREQ(chosen != nullptr ? chosen : kOwnClear, c.expected);
        EXPECT_LT(took.count(), kCheckSeconds + 0.25);
    }
}

TEST(PosixShell, NoProcessOfAClearThatHangsAtTheStartCheckOutlivesTheCheck) {
    testing::CommandProcesses processes;
    const testing::StandInCommand clear("clear", processes.script_with_a_child("wait"));
    const PathFirst path(clear.folder());
    RunningCommand running;
    EXPECT_EQ(choose_clear(running, 0.5), nullptr);
    EXPECT_TRUE(processes.all_gone_within(5));
}

TEST(PosixShell, NoProcessOfACommandOutlivesItsEnd) {
    enum class End {
        Stopped,    // by RunningCommand::stop, as the game's signal handlers do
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
        const std::string script =
            processes.script_with_a_child(c.end == End::ByItself ? "exit 0" : "wait");
        {
            RunningCommand running;
            ShellCommand command(script.c_str(), running, ShellCommand::kQuiet, c.start);
            ASSERT_TRUE(processes.started(5));
            if (c.end == End::Stopped) {
                running.stop();
            }
            if (c.end != End::Destroyed) {
                EXPECT_TRUE(ends_within(command, 5));
                EXPECT_EQ(command.stopped(), c.end == End::Stopped);
            }
        }
        EXPECT_TRUE(processes.all_gone_within(5));
    }
}

// A signal can come as soon as the command is started, before a forked
// child has its session of its own.
TEST(PosixShell, ACommandStoppedAsSoonAsItStartsEnds) {
    for (const ShellCommand::Start start :
         {ShellCommand::Start::Spawn, ShellCommand::Start::Fork}) {
        SCOPED_TRACE(start == ShellCommand::Start::Spawn ? "spawned" : "forked");
        RunningCommand running;
        ShellCommand command("exec sleep 30", running, ShellCommand::kQuiet, start);
        running.stop();
        ASSERT_TRUE(ends_within(command, 5));
        ASSERT_TRUE(WIFSIGNALED(command.status()));
        EXPECT_EQ(WTERMSIG(command.status()), SIGKILL);
    }
}

TEST(PosixShell, AWaitForACommandEndsWhenTheCommandEndsOrTheTimeIsUp) {
    RunningCommand running;
    ShellCommand hanging("exec sleep 30", running, ShellCommand::kQuiet);
    EXPECT_FALSE(ends_within(hanging, 0.05));
    EXPECT_EQ(hanging.status(), -1);

    ShellCommand quick("exit 4", running, ShellCommand::kQuiet);
    EXPECT_TRUE(ends_within(quick, 5));
    ASSERT_TRUE(WIFEXITED(quick.status()));
    EXPECT_EQ(WEXITSTATUS(quick.status()), 4);
    EXPECT_FALSE(quick.stopped());
}

TEST(PosixShell, TheClearWrittenToIsWhereTheFramesGo) {
    int frames[2];
    ASSERT_EQ(::pipe(frames), 0);
    ::fcntl(frames[1], F_SETFD, FD_CLOEXEC);
    RunningCommand running;
    {
        // Standard output elsewhere: the command still writes where it is told.
        ShellCommand clear("echo cleared", running, frames[1]);
        ASSERT_TRUE(ends_within(clear, 5));
    }
    ::close(frames[1]);
    char buffer[64] = {};
    EXPECT_EQ(::read(frames[0], buffer, sizeof buffer), 8);
    EXPECT_STREQ(buffer, "cleared\n");
    ::close(frames[0]);
}

TEST(ClearChoice, TheFirstClearThatWorksIsRunAndATimeThatIsUpEndsTheChoice) {
    struct Case {
        const char* name;
        std::size_t index;
        ClearCheck check;
        bool chosen;
        std::size_t next;
    };
    const Case cases[] = {
        {"clear -x works", 0, ClearCheck::Works, true, 0},
        {"clear -x fails: plain clear is asked", 0, ClearCheck::Fails, false, 1},
        {"clear -x hangs: no time for another", 0, ClearCheck::TimedOut, false, kClearChoiceCount},
        {"plain clear works", 1, ClearCheck::Works, true, 1},
        {"plain clear fails too", 1, ClearCheck::Fails, false, kClearChoiceCount},
        {"plain clear hangs", 1, ClearCheck::TimedOut, false, kClearChoiceCount},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ClearDecision decision = after_clear_check(c.index, c.check);
        EXPECT_EQ(decision.chosen, c.chosen);
        EXPECT_EQ(decision.index, c.next);
    }
}

TEST(ClearChoice, AFrameTheClearLeftUnclearedIsClearedByTheGame) {
    // Wait statuses as the system makes them: exits and deaths by a signal.
    const auto exited = [](int code) { return code << 8; };
    const auto killed = [](int signal_number) { return signal_number; };
    ASSERT_TRUE(WIFEXITED(exited(1)) && WEXITSTATUS(exited(1)) == 1);
    ASSERT_TRUE(WIFSIGNALED(killed(SIGSEGV)) && WTERMSIG(killed(SIGSEGV)) == SIGSEGV);
    struct Case {
        const char* name;
        int status;
        bool stopped;
        ClearFallback fallback;
    };
    const Case cases[] = {
        {"it cleared", exited(0), false, ClearFallback::None},
        {"it failed", exited(1), false, ClearFallback::FromNowOn},
        {"it failed without a word", exited(3), false, ClearFallback::FromNowOn},
        {"it could not be started", -1, false, ClearFallback::ThisFrame},
        {"it crashed", killed(SIGSEGV), false, ClearFallback::ThisFrame},
        {"someone killed it", killed(SIGKILL), false, ClearFallback::ThisFrame},
        // Ctrl+Z or the end of the game: the frame is drawn again, or never.
        {"the game's handlers killed it", killed(SIGKILL), true, ClearFallback::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fallback_after_clear(c.status, c.stopped), c.fallback);
    }
}

}  // namespace
}  // namespace kirbalush::posix
