// Commands through the shell on POSIX: the game's signal handling stays in
// force, and the clear command is chosen without a byte on the terminal.
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "posix_shell.h"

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

// A clear command of the test's own making, found first on PATH.
class StandInClear {
public:
    explicit StandInClear(const std::string& script) {
        char folder_template[] = "/tmp/kirbalush-clear-XXXXXX";
        folder_ = ::mkdtemp(folder_template);
        const std::string path = folder_ + "/clear";
        std::FILE* file = std::fopen(path.c_str(), "w");
        std::fputs(("#!/bin/sh\n" + script + "\n").c_str(), file);
        std::fclose(file);
        ::chmod(path.c_str(), 0755);
        const char* old_path = std::getenv("PATH");
        old_path_ = old_path != nullptr ? old_path : "";
        ::setenv("PATH", (folder_ + ":" + old_path_).c_str(), 1);
    }
    ~StandInClear() {
        ::setenv("PATH", old_path_.c_str(), 1);
        ::unlink((folder_ + "/clear").c_str());
        ::rmdir(folder_.c_str());
    }
    StandInClear(const StandInClear&) = delete;
    StandInClear& operator=(const StandInClear&) = delete;

private:
    std::string folder_;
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
        {"a clear that knows -x", "echo cleared; echo noise >&2; exit 0", "clear -x"},
        {"an older clear", "[ \"$1\" = -x ] && { echo 'usage: clear' >&2; exit 1; }; exit 0",
         "clear"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StandInClear clear(c.script);
        std::string chosen;
        EXPECT_EQ(output_of([&chosen] { chosen = choose_clear_command(); }), "");
        EXPECT_EQ(chosen, c.expected);
    }
}

}  // namespace
}  // namespace kirbalush::posix
