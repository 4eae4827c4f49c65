// Commands through the shell on POSIX: the game's signal handling stays in
// force, and the clear command is chosen without a byte on the terminal.
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "posix_shell.h"
#include "stand_in_command.h"

namespace kirbalush::posix {
namespace {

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
    EXPECT_EQ(g_interrupts, 1);
}

// The test's own PATH starts with a folder, for as long as it lives.
class PathFirst {
public:
    explicit PathFirst(const std::string& folder) {
        const char* old_path = std::getenv("PATH");
        old_path_ = old_path != nullptr ? old_path : "";
        ::setenv("PATH", (folder + ":" + old_path_).c_str(), 1);
    }
    ~PathFirst() { ::setenv("PATH", old_path_.c_str(), 1); }
    PathFirst(const PathFirst&) = delete;
    PathFirst& operator=(const PathFirst&) = delete;

private:
    std::string old_path_;
};

// What reaches standard output and error while `run` runs.
template <typename Run>
std::string output_of(Run run) {
    std::fflush(stdout);
    std::fflush(stderr);
    int ends[2];
    EXPECT_EQ(::pipe(ends), 0);
    const int saved_out = ::dup(1);
    const int saved_err = ::dup(2);
    ::dup2(ends[1], 1);
    ::dup2(ends[1], 2);
    ::close(ends[1]);
    run();
    ::dup2(saved_out, 1);
    ::dup2(saved_err, 2);
    ::close(saved_out);
    ::close(saved_err);
    std::string text;
    char buffer[256];
    for (ssize_t got = 0; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(ends[0]);
    return text;
}

TEST(PosixShell, ChoosesTheClearThatKeepsTheScrollbackWhereThereIsOne) {
    struct Case {
        const char* name;
        const char* script;
        std::string expected;
    };
    const Case cases[] = {
        {"a clear that knows -x", "echo cleared; echo noise >&2; exit 0", "exec clear -x"},
        {"an older clear", "[ \"$1\" = -x ] && { echo 'usage: clear' >&2; exit 1; }; exit 0",
         "exec clear"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const testing::StandInCommand clear("clear", c.script);
        const PathFirst path(clear.folder());
        std::string chosen;
        EXPECT_EQ(output_of([&chosen] { chosen = choose_clear_command(); }), "");
        EXPECT_EQ(chosen, c.expected);
    }
}

}  // namespace
}  // namespace kirbalush::posix
