// A console and clocks whose input, time and output the test controls.
#include "fake_console.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>

namespace kirbalush::testing {

namespace {

// The words must match those the header lists for the call log. The empty name is reached only by
// a value that equals none of the modes.
const char* name_of(InputMode mode) {
    switch (mode) {
    case InputMode::Found:
        return "input:found";
    case InputMode::Line:
        return "input:line";
    case InputMode::Keys:
        return "input:keys";
    }
    return "";
}

}  // namespace

FakeConsole::FakeConsole(FakeClock& clock, bool reports_releases) : clock_(clock) {
    can.reports_releases = reports_releases;
    can.can_ask = !reports_releases;
    can.synchronized_output = true;
}

void FakeConsole::arrive(double after, std::vector<InputEvent> events) {
    // The due time is fixed now: 0.5 at clock 50 is due at 50.5, however the clock moves later.
    // The queue is not sorted, so input queued later waits behind the front even if it is due
    // earlier.
    input_.emplace_back(clock_.monotonic + after, std::move(events));
}

std::vector<std::string> FakeConsole::actions() const {
    std::vector<std::string> kept;
    for (const std::string& call : calls) {
        // Only an entry that begins with "read:" is dropped; a write whose bytes contain that word
        // stays.
        if (call.rfind("read:", 0) != 0) {
            kept.push_back(call);
        }
    }
    return kept;
}

void FakeConsole::used(const char* what) const {
    if (resume_ || (stop_ && stop_->first <= clock_.monotonic)) {
        throw std::logic_error(std::string(what) + " between a continue and the resume");
    }
}

void FakeConsole::write(std::string_view bytes) {
    used("a write");
    calls.push_back("write:" + std::string(bytes));
    written += bytes;
}

bool FakeConsole::read_events(double timeout, std::vector<InputEvent>& events) {
    if (timeout < 0) {
        throw std::logic_error("a negative timeout");
    }
    used("a read");
    std::ostringstream call;
    call << "read:" << timeout;
    calls.push_back(call.str());
    if (stop_ && stop_->first <= clock_.monotonic + timeout) {
        if (input_.empty() || stop_->first < input_.front().first) {
            // The stop interrupts the wait, as a signal does.
            clock_.advance(std::max(0.0, stop_->first - clock_.monotonic));
            stop_if_due();
            return true;
        }
    }
    if (input_.empty()) {
        if (input_ends) {
            return false;
        }
        if (timeout > 1e6) {
            throw std::logic_error("the platform would wait for input for ever");
        }
        clock_.advance(timeout);
        return true;
    }
    const double due = input_.front().first;
    if (due > clock_.monotonic + timeout) {
        clock_.advance(timeout);
        return true;
    }
    if (due > clock_.monotonic) {
        clock_.advance(due - clock_.monotonic);
    }
    const std::vector<InputEvent>& arrived = input_.front().second;
    events.insert(events.end(), arrived.begin(), arrived.end());
    input_.pop_front();
    return true;
}

Console::LineRead FakeConsole::read_line() {
    used("a line read");
    calls.emplace_back("line");
    if (stop_) {
        clock_.advance(std::max(0.0, stop_->first - clock_.monotonic));
        stop_if_due();
        return LineRead::Continued;
    }
    if (lines.empty()) {
        return LineRead::Line;
    }
    const LineRead answer = lines.front();
    lines.pop_front();
    return answer;
}

void FakeConsole::echo(const std::vector<InputEvent>& line, std::size_t echoed_before) {
    used("an echo");
    if (echoed_before != echoed.size()) {
        throw std::logic_error("an echo of keys echoed before, or one that skips some");
    }
    calls.push_back("echo:" + std::to_string(line.size() - echoed_before));
    echoed.insert(echoed.end(), line.begin() + static_cast<std::ptrdiff_t>(echoed_before),
                  line.end());
}

void FakeConsole::clear() {
    used("a clear");
    calls.emplace_back("clear");
}

void FakeConsole::switch_state(std::string_view bytes, const TerminalState& state) {
    used("a switch");
    if (state.input != switched_on_.input) {
        calls.emplace_back(name_of(state.input));
    }
    switches.emplace_back(bytes, state);
    switched_on_ = state;
    if (!bytes.empty()) {
        write(bytes);
    }
}

void FakeConsole::stop_and_continue(double after, bool given_back) {
    stop_ = std::make_pair(clock_.monotonic + after, given_back);
}

void FakeConsole::stop_if_due() {
    if (!stop_ || clock_.monotonic < stop_->first) {
        return;
    }
    resume_ = stop_->second;
    stop_.reset();
    if (*resume_) {
        // Given back for the stop, as the exit paths do.
        switched_on_ = kept_over_stop(switched_on_);
    }
}

TerminalState FakeConsole::switched_on() const {
    return switched_on_;
}

std::optional<bool> FakeConsole::resume() {
    stop_if_due();
    std::optional<bool> taken;
    taken.swap(resume_);
    if (taken) {
        calls.emplace_back("resume");
    }
    return taken;
}

}  // namespace kirbalush::testing
