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
    FakeConsole(FakeClock& clock, bool reports_releases)
        : clock_(clock), reports_releases_(reports_releases) {}

    // Input that arrives `after` seconds from now, in the order queued.
    void arrive(double after, std::vector<InputEvent> events);
    // Input ends for good (the terminal hangs up) once the queue is empty.
    bool input_ends = false;
    // Answers of read_line, in order; an Enter once they run out.
    std::deque<bool> lines;
    // Whether the frames go to the alternate screen.
    bool uses_alternate_screen = false;
    // Reported by the next take_resume().
    std::optional<bool> resume;
    // A stop and continue that happens `after` seconds from now, noticed by
    // the first take_resume() from then on.
    void stop_and_continue(double after, bool given_back);

    // What the platform did, in order: "write:<bytes>" (also for the bytes
    // of a switch of state), "enter", "leave", "line", "clear",
    // "read:<timeout>".
    std::vector<std::string> calls;
    std::string written;
    // Each switch of the terminal's state, with the bytes that made it.
    std::vector<std::pair<std::string, TerminalState>> switches;
    // The calls with the reads and publications left out.
    std::vector<std::string> actions() const;

    bool reports_releases() const override { return reports_releases_; }
    bool synchronized_output() const override { return true; }
    bool alternate_screen() const override { return uses_alternate_screen; }
    void write(std::string_view bytes) override;
    bool read_events(double timeout, std::vector<InputEvent>& events) override;
    void enter_key_mode() override;
    void leave_key_mode() override;
    bool read_line() override;
    void clear() override;
    void switch_state(std::string_view bytes, const TerminalState& state) override;
    std::optional<bool> take_resume() override;
    TerminalState switched_on() const override { return switched_on_; }

private:
    FakeClock& clock_;
    bool reports_releases_;
    std::deque<std::pair<double, std::vector<InputEvent>>> input_;
    std::optional<std::pair<double, bool>> stop_;
    TerminalState switched_on_;
};

}  // namespace kirbalush::testing
