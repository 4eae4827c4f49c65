// Job control on POSIX systems: the game waits for the foreground before it
// touches the terminal, and learns of a continue after a stop.
#pragma once

#include <signal.h>

namespace kirbalush::posix {

// Raised by the handler of the continue; looked at and lowered by the game.
class ContinueFlag {
public:
    void raise() { raised_ = 1; }  // async-signal-safe
    bool raised() const { return raised_ != 0; }
    void lower() { raised_ = 0; }

private:
    volatile sig_atomic_t raised_ = 0;
};

// Whether another job has the foreground of the terminal on `fd` (never when
// there is no job control at all). Async-signal-safe.
bool in_background(int fd);

// Returns once the game's group has the terminal (or nobody has: no job
// control), stopped meanwhile as a program that touches the terminal from
// the background is. Lowers `continued` on the way.
void wait_for_foreground(int fd, ContinueFlag& continued);

}  // namespace kirbalush::posix
