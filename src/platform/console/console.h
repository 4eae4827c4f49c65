// The little each system provides for the game to run in its terminal or
// console. Everything above it (clock, chance, the automatic reset, the
// key-mode negotiation, play's screen) is written once, in ConsolePlatform.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "console/window_notice.h"
#include "keys/input_event.h"
#include "terminal/terminal_state.h"

namespace kirbalush {

class Console {
public:
    // What the system, and the way the game was started, allow.
    struct Abilities {
        // The system reports presses and releases of keys itself, so there
        // is nothing to settle with a terminal.
        bool reports_releases = false;
        // The terminal the keys come from can be written to: it can be
        // asked questions and have keyboard flags and focus reports
        // switched on.
        bool can_ask = false;
        // The game's text goes to that same terminal, so the modes of its
        // screen can be switched: a redraw bracketed by the synchronized
        // update's markers, the frames on the alternate screen, the cursor
        // hidden during play. Where the text goes elsewhere (a pipe, a
        // file), nothing is switched on through a way the game could lose.
        bool synchronized_output = false;
        bool alternate_screen = false;
        bool hides_cursor = false;
        // The game's text goes to the terminal that is asked, so the answer
        // to a request written after a frame says the terminal has taken
        // the frame.
        bool frames_answered = false;
    };

    Console() = default;
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;
    Console(Console&&) = delete;
    Console& operator=(Console&&) = delete;
    virtual ~Console() = default;

    virtual Abilities abilities() const = 0;

    // Writes the game's text at once, to where its output goes.
    virtual void write(std::string_view bytes) = 0;
    // Waits at most `timeout` seconds for input, returning as soon as some
    // arrived, and appends its events. False once input has ended for good.
    virtual bool read_events(double timeout, std::vector<InputEvent>& events) = 0;
    // Reads one line in the line mode, ended by Enter in whatever form the
    // terminal sends it. Stops short when the game was stopped and
    // continued meanwhile, so the game resumes before the line is read on.
    enum class LineRead { Line, Ended, Continued };
    virtual LineRead read_line() = 0;
    // Echoes a prompt's line read while the keys are the game's, as the line
    // mode would have echoed it: `line` is all of it typed so far, of which
    // the first `echoed` keys were echoed before.
    virtual void echo(const std::vector<InputEvent>& line, std::size_t echoed) = 0;
    // Runs the system's command that clears the terminal.
    virtual void clear() = 0;
    // The size of the window the game's text is shown in, where the text
    // goes to one and it tells.
    virtual std::optional<WindowSize> window_size() const = 0;

    // Sets the input mode `state` names, then writes the bytes to the
    // terminal itself, and records `state` as what is switched on: one step
    // that the exit paths never see half done. Input that has arrived stays
    // to be read in the new mode: what was typed in play the game has read
    // before it goes back to the line.
    virtual void switch_state(std::string_view bytes, const TerminalState& state) = 0;
    // What is switched on now, as the exit paths would switch it off: the
    // one record of it, kept by the console where its exit paths read it.
    // After a stop that gave the terminal back, only what it kept
    // (kept_over_stop).
    virtual TerminalState switched_on() const = 0;
    // After the game was stopped and continued, once it runs in the
    // foreground again with its input mode put back: whether the terminal
    // was given back before the stop. Empty when there was no continue
    // since the last call.
    virtual std::optional<bool> resume() = 0;
};

}  // namespace kirbalush
