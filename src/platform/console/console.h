// The little each system provides for the game to run in its terminal or
// console. Everything above it (clock, chance, the automatic reset, the
// key-mode negotiation) is written once, in ConsolePlatform.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "keys/input_event.h"
#include "terminal/key_modes.h"

namespace kirbalush {

class Console {
public:
    Console() = default;
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;
    Console(Console&&) = delete;
    Console& operator=(Console&&) = delete;
    virtual ~Console() = default;

    // Whether the system reports presses and releases of keys itself, so
    // there is nothing to settle with a terminal.
    virtual bool reports_releases() const = 0;
    // Whether a redraw is bracketed by the synchronized-update markers.
    virtual bool synchronized_output() const = 0;
    // Whether the frames are drawn on the terminal's alternate screen, so
    // that clearing for each one never pushes a copy into the scrollback.
    virtual bool alternate_screen() const = 0;

    // Writes the bytes to the terminal at once.
    virtual void write(std::string_view bytes) = 0;
    // Waits at most `timeout` seconds for input, returning as soon as some
    // arrived, and appends its events. False once input has ended for good.
    virtual bool read_events(double timeout, std::vector<InputEvent>& events) = 0;
    // Byte-wise input without echo, for key states.
    virtual void enter_key_mode() = 0;
    // The line mode the prompts are read in, with what the game left unread
    // dropped.
    virtual void leave_key_mode() = 0;
    // Reads one line, ended by Enter in whatever form the terminal sends it;
    // false at end of input.
    virtual bool read_line() = 0;
    // Runs the system's command that clears the terminal.
    virtual void clear() = 0;

    // Writes the bytes that switch the terminal to `state` (what the game
    // has switched on besides its input modes). The exit paths see the
    // switch as one step: never the bytes without the state, nor the state
    // without the bytes.
    virtual void switch_state(std::string_view bytes, const TerminalState& state) = 0;
    // What is switched on now, as the exit paths would switch it off: the
    // one record of it, kept by the console where its exit paths read it.
    // After a stop that gave the terminal back, nothing, from the resume on.
    virtual TerminalState switched_on() const = 0;
    // After the game was stopped and continued, once it runs in the
    // foreground again: whether the terminal was given back before the stop.
    // Empty when there was no stop since the last call.
    virtual std::optional<bool> take_resume() = 0;
};

}  // namespace kirbalush
