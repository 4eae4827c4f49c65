// A console and clocks whose input, time and output the test controls.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/clock.h"
#include "console/console.h"

namespace kirbalush::testing {

// Time moves only when the console waits for input or the test moves it.
class FakeClock final : public Clock {
public:
    double monotonic = 50.0;

    double monotonic_seconds() override { return monotonic; }
    void advance(double seconds) { monotonic += seconds; }
};

class FakeConsole final : public Console {
public:
    // A terminal that can be asked, with the synchronized update; or, with
    // `reports_releases`, a console like Windows'.
    FakeConsole(FakeClock& clock, bool reports_releases);

    Abilities can;
    // Input that arrives `after` seconds from now, in the order queued.
    void arrive(double after, std::vector<InputEvent> events);
    // The window's size, where it tells one.
    std::optional<WindowSize> window;
    // Input ends for good (the terminal hangs up) once the queue is empty.
    bool input_ends = false;
    // Answers of read_line, in order; a line once they run out.
    std::deque<LineRead> lines;
    // A stop and continue that happens `after` seconds from now, during a
    // wait for input or for a line, which ends at it as at a signal: from
    // then on, what is switched on is what the stop left (what
    // kept_over_stop keeps, where it gave the terminal back), and the first
    // resume() notices it. Until then, a use of the console is a use over
    // the shell's screen, which fails the test.
    void stop_and_continue(double after, bool given_back);

    // What the platform did, in order: "write:<bytes>" (also for the bytes
    // of a switch of state), "input:found", "input:line", "input:keys",
    // "line", "clear", "resume", "read:<timeout>", "echo:<events>".
    std::vector<std::string> calls;
    std::string written;
    // The keys echoed, one after another.
    std::vector<InputEvent> echoed;
    // Each switch of the terminal's state, with the bytes that made it.
    std::vector<std::pair<std::string, TerminalState>> switches;
    // The calls with the reads left out.
    std::vector<std::string> actions() const;

    Abilities abilities() const override { return can; }
    void write(std::string_view bytes) override;
    bool read_events(double timeout, std::vector<InputEvent>& events) override;
    LineRead read_line() override;
    void echo(const std::vector<InputEvent>& line, std::size_t echoed) override;
    void clear() override;
    std::optional<WindowSize> window_size() const override { return window; }
    // Sets the input mode first, then writes.
    void switch_state(std::string_view bytes, const TerminalState& state) override;
    std::optional<bool> resume() override;
    TerminalState switched_on() const override;

private:
    // The stop, once the clock has reached it: what the exit paths do.
    void stop_if_due();
    // A use of the terminal, which must not come between a continue and
    // the resume.
    void used(const char* what) const;

    FakeClock& clock_;
    std::deque<std::pair<double, std::vector<InputEvent>>> input_;
    std::optional<std::pair<double, bool>> stop_;
    std::optional<bool> resume_;
    TerminalState switched_on_;
};

}  // namespace kirbalush::testing
