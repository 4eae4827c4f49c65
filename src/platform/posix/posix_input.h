// Input from the terminal on POSIX systems: the one wait for input, and the
// pump that turns what arrives into key events.
//
// Contract: the wait is select(), the call that works on every POSIX
// terminal (macOS's poll() does not support devices and reports a terminal
// as invalid). "Nothing to read yet", from a descriptor some earlier program
// left non-blocking, is never taken for the end of input: only an end of
// file or a failed read (a hang-up) is.
#pragma once

#include <signal.h>
#include <termios.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "keys/input_event.h"
#include "posix/posix_encoding.h"
#include "terminal/key_decoder.h"

namespace kirbalush::posix {

enum class Wait {
    Ready,        // input, or its end, is there to read
    TimedOut,     // nothing arrived within the time
    Interrupted,  // a signal handler ran: whoever waits looks around first
};

// Waits until fd has something to read or `timeout` seconds pass; a negative
// or infinite timeout waits without limit. Async-signal-safe.
Wait wait_for_input(int fd, double timeout);

// What ended a wait for a prompt's line.
enum class LineEnd {
    Enter,       // a line ended by a line feed, which the line discipline echoed
    EnterKey,    // Enter as a key of the keyboard protocol: nothing echoed its line break
    InputEnded,  // an end of file, the end-of-input character as a key, or a hang-up
    Signal,      // a signal handler ran: whoever waits looks around first
    // The interrupt, quit or suspend character arrived as input, not as a
    // signal (line_discipline.h).
    Interrupt,
    Quit,
    Suspend,
};

class InputPump {
public:
    // Input in the terminal's encoding, which the transcoder turns into the
    // decoder's UTF-8.
    explicit InputPump(int fd, InputTranscoder transcoder = {})
        : fd_(fd), transcoder_(std::move(transcoder)) {}

    // Waits at most `timeout` seconds for input, then reads what has arrived
    // and appends its events. False once input has ended.
    bool read_events(double timeout, std::vector<InputEvent>& events);
    // Reads what the line mode gives until an Enter, in any of its forms,
    // ends a line, and discards it; or until something else ends the wait.
    // Control characters mean what `modes` say they mean. The wait runs
    // with `signal_mask` (none: as it is), so that signals held until then
    // end it rather than slip in before it.
    LineEnd read_line(const termios& modes, const sigset_t* signal_mask = nullptr);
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
