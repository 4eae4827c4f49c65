// Input from the terminal on POSIX systems: the one wait for input, and the
// pump that turns what arrives into key events.
//
// Contract: the wait is select(), the call that works on every POSIX
// terminal (macOS's poll() does not support devices and reports a terminal
// as invalid). "Nothing to read yet", from a descriptor some earlier program
// left non-blocking, is never taken for the end of input: only an end of
// file or a failed read (a hang-up) is.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "input_event.h"
#include "key_decoder.h"
#include "posix_encoding.h"

namespace kirbalush::posix {

enum class Wait {
    Ready,        // input, or its end, is there to read
    TimedOut,     // nothing arrived within the time
    Interrupted,  // a signal handler ran: whoever waits looks around first
};

// Waits until fd has something to read or `timeout` seconds pass; a negative
// or infinite timeout waits without limit. Async-signal-safe.
Wait wait_for_input(int fd, double timeout);

class InputPump {
public:
    // Input in the terminal's encoding, which the transcoder turns into the
    // decoder's UTF-8.
    explicit InputPump(int fd, InputTranscoder transcoder = {})
        : fd_(fd), transcoder_(std::move(transcoder)) {}

    // Waits at most `timeout` seconds for input, then reads what has arrived
    // and appends its events. False once input has ended.
    bool read_events(double timeout, std::vector<InputEvent>& events);
    // Reads until a line ends, in the terminal's line mode; the line is
    // discarded. False at end of input.
    bool read_line();
    // Forgets a sequence cut short, as after a stop.
    void reset() {
        decoder_ = KeyDecoder{};
        transcoder_.reset();
    }

private:
    int fd_;
    KeyDecoder decoder_;
    InputTranscoder transcoder_;
    std::string converted_;
};

}  // namespace kirbalush::posix
