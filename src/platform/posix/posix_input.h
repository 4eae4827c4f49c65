// Waiting for input and reading it, on POSIX systems.
//
// Contract: the wait is pselect(), the call that works on every POSIX
// terminal (macOS's poll() does not support devices and reports a terminal
// as invalid). "Nothing to read yet", from a descriptor some earlier program
// left non-blocking, is never taken for the end of input: only an end of
// file or a failed read (a hang-up) is. Async-signal-safe, so the restore
// uses them too.
#pragma once

#include <signal.h>

#include <cstddef>

namespace kirbalush::posix {

// What a wait saw.
struct Waited {
    bool input = false;        // input, or its end, is there to read
    bool other = false;        // the other descriptor waited on is readable
    bool interrupted = false;  // a signal handler ran: whoever waits looks around first
};

// Waits until `fd` or `other` has something to read, or `timeout` seconds
// pass; a negative descriptor is not waited on, and a negative or infinite
// timeout waits without limit. With `signal_mask`, the wait runs with that mask, so that
// signals held until then end it rather than slip in before it.
Waited wait_for_input(int fd, double timeout, int other = -1,
                      const sigset_t* signal_mask = nullptr);

enum class Read {
    Bytes,       // some arrived
    NothingYet,  // a non-blocking descriptor, or a signal: look again later
    Ended,       // an end of file or a hang-up
};

struct ReadSome {
    Read what = Read::NothingYet;
    std::size_t size = 0;
};

// One read of what has arrived, at most `capacity` bytes.
ReadSome read_some(int fd, char* buffer, std::size_t capacity);

}  // namespace kirbalush::posix
