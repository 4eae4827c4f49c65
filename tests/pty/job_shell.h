// The small job-control shell the pseudo-terminal tests run the game under,
// as a real shell would: the game's job in a process group of its own in the
// foreground, the terminal taken back with the shell's own modes when the
// job stops, and every change of the job reported to the test.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <array>

#include "terminal_options.h"

namespace kirbalush::testing {

// One message from the shell to the test; small enough to arrive whole.
struct ShellReport {
    enum Kind : int { Started, Status, Leftover } kind = Started;
    // The pid the test signals, the job's wait status (as `$?` has it: its
    // last process's), or the leftover's length.
    int value = 0;
    termios modes{};  // the modes given to the job, or with a status: as it left them
    std::array<char, 240> bytes{};
};

// Runs in the shell's process, whose standard descriptors are the terminal;
// never returns. `reports` and `commands` are pipes to and from the test;
// `pipe_write` the write end of the game's output pipe, or -1.
[[noreturn]] void run_job_shell(const TerminalOptions& options, int reports, int commands,
                                int pipe_write);

}  // namespace kirbalush::testing
