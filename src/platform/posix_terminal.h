// The POSIX terminal during a game: key modes, key state, and giving the
// terminal back on every way out.
#pragma once

#include <string_view>
#include <utility>
#include <vector>

#include "platform/key_decoder.h"
#include "platform/key_state.h"
#include "platform/platform.h"

namespace kirbalush {

// Owns the terminal on standard input and output. Construction installs the
// handlers that restore the terminal on signals, exit and std::terminate; the
// key modes are entered at the first key query, so the introduction's prompt
// runs in the terminal's own line mode.
class PosixTerminal {
public:
    PosixTerminal();
    PosixTerminal(const PosixTerminal&) = delete;
    PosixTerminal& operator=(const PosixTerminal&) = delete;
    PosixTerminal(PosixTerminal&&) = delete;
    PosixTerminal& operator=(PosixTerminal&&) = delete;
    ~PosixTerminal();

    // The text, then a colour reset, and the end of a synchronized update
    // begun by clear(), all in one write.
    void print(std::string_view text);
    // Opens a synchronized update and runs the clear command.
    void clear();
    // Leaves the key modes if they are on, then reads one line. False at end
    // of input.
    bool read_line();
    bool is_held(Key key);
    // Sleeps while reading key input, so key events carry their real times.
    void wait(double seconds);

private:
    void enter_key_mode();
    void reenter_after_suspend();
    // Back to line mode with the game's input discarded. True when an Enter
    // that answers the prompt arrived meanwhile.
    bool leave_key_mode();
    // Reads and handles what arrives within timeout_ms; false when nothing did.
    bool drain(int timeout_ms);
    void handle(const InputEvent& event, double now);

    KeyDecoder decoder_;
    std::vector<InputEvent> events_;
    // A tap shorter than a tick still acts once, as a player expects.
    ReleasingKeys releasing_{true};
    RepeatingKeys repeating_;
    bool in_key_mode_ = false;
    bool protocol_ = false;
    bool hung_up_ = false;
    bool sync_open_ = false;
    bool enter_seen_ = false;
    bool probing_ = false;  // key events wait until the mode is known
    bool flags_replied_ = false;
    bool attributes_replied_ = false;
    std::vector<std::pair<InputEvent, double>> held_back_;
};

}  // namespace kirbalush
