// The game's platform on a terminal or console.
#include "console/console_platform.h"

#include <algorithm>
#include <cassert>
#include <limits>
#include <string>
#include <utility>

#include "terminal/protocol.h"

namespace kirbalush {

namespace {

constexpr double kNoDeadline = std::numeric_limits<double>::infinity();

KeyModes::Source source_of(const Console::Abilities& abilities) {
    if (abilities.reports_releases) {
        return KeyModes::Source::Console;
    }
    return abilities.can_ask ? KeyModes::Source::Terminal : KeyModes::Source::Unasked;
}

}  // namespace

ConsolePlatform::ConsolePlatform(std::unique_ptr<Console> console, std::unique_ptr<Clock> clock,
                                 std::optional<std::uint32_t> seed)
    : console_(std::move(console)),
      clock_(std::move(clock)),
      chance_(seed),
      modes_(source_of(console_->abilities())) {
    const ResumedConsole resumed = resume_point();
    modes_.ask(now());
    if (modes_.waiting()) {
        // The answers must not be echoed: the keys are the game's until
        // they are in.
        write_pending(resumed, InputMode::Keys);
    }
}

double ConsolePlatform::now() {
    return clock_->monotonic_seconds();
}

void ConsolePlatform::sleep_for(double seconds) {
    drain_until(now() + seconds, [] { return false; });
}

int ConsolePlatform::random_int(int low, int high) {
    return chance_.draw(low, high);
}

bool ConsolePlatform::is_held(Key key) {
    drain_until(now(), [] { return false; });
    if (hung_up_) {
        // The terminal is gone: end the game as if Q were held.
        return key == Key::Q;
    }
    return modes_.is_held(key, now());
}

void ConsolePlatform::print(std::string_view text) {
    // A stop taken in since the clear (there, its command was waited for)
    // begins the redraw anew before the frame is shown.
    if (screen_.show(resume_point(), text, pace_.pacing())) {
        pace_.asked(now());
        askers_.push_back(Asker::Frame);
    }
}

void ConsolePlatform::clear_screen() {
    const ResumedConsole console = resume_point();
    // A terminal that has not yet shown the last frame gets no new one
    // behind it: this tick's frame is not drawn, and the next one is.
    screen_.begin_frame(console, !pace_.pacing() || !pace_.answer_due());
}

bool ConsolePlatform::prompt(std::string_view text) {
    // Every wait ends at a resume point: the console taken here is good
    // after settle().
    const ResumedConsole console = resume_point();
    if (phase_ == Phase::Introduction) {
        settle();
        push_prompt_entry(console);
        write_pending(console, InputMode::Line);
        screen_.show(console, text);
    } else {
        screen_.show(console, text);
        settle();
        if (modes_.line_begun()) {
            return read_line_as_keys();
        }
        write_pending(console, InputMode::Line);
    }
    return answer_prompt();
}

bool ConsolePlatform::read_line_as_keys() {
    std::size_t echoed = 0;
    while (true) {
        const ResumedConsole console = resume_point();
        if (modes_.line().size() > echoed) {
            console->echo(modes_.line(), echoed);
            echoed = modes_.line().size();
        }
        if (modes_.answered() || modes_.ended() || hung_up_) {
            // The line's end, as the line mode would have echoed it; the
            // keys are the line's again.
            console->write("\n");
            write_pending(console, InputMode::Line);
            return modes_.answered();
        }
        drain_until(kNoDeadline, [this, echoed] {
            return modes_.line().size() > echoed || modes_.answered() || modes_.ended();
        });
    }
}

bool ConsolePlatform::answer_prompt() {
    // Typed while the keys were still the game's: nothing echoed it.
    if (modes_.ended() || modes_.answered()) {
        resume_point()->write("\n");
        return modes_.answered();
    }
    while (!hung_up_) {
        switch (resume_point()->read_line()) {
        case Console::LineRead::Line:
            return true;
        case Console::LineRead::Ended:
            // The end of input leaves the cursor on the prompt's line; the
            // shell's next output must not.
            resume_point()->write("\n");
            return false;
        case Console::LineRead::Continued:
            break;
        }
    }
    return false;
}

void ConsolePlatform::begin(Phase phase) {
    // The phases come in their order, each once.
    assert(static_cast<int>(phase) == static_cast<int>(phase_) + 1);
    phase_ = phase;
    if (phase == Phase::Play) {
        const ResumedConsole console = resume_point();
        // Before anything is written: a key typed now must not be echoed.
        write_pending(console, InputMode::Keys);
        modes_.begin(now());
        screen_.enter(console);
        write_pending(console);
        settle();
        pace_.pace(console->abilities().frames_answered && modes_.terminal_answers());
    } else if (phase == Phase::EndScreen) {
        // Play is over before a stop since the last frame is taken in: the
        // end does not set play up again only to end it.
        modes_.end_play(now());
        const ResumedConsole console = resume_point();
        write_pending(console);
        screen_.leave(console);
    }
}

ResumedConsole ConsolePlatform::resume_point() {
    const ResumedConsole console(*console_);
    // A second stop while one is set up again is taken in by the next
    // resume point.
    if (const std::optional<bool> given_back = console_->resume()) {
        set_up_again(*given_back, console);
    }
    return console;
}

void ConsolePlatform::set_up_again(bool given_back, const ResumedConsole& console) {
    if (given_back) {
        // The way out dropped every answer still due.
        askers_.clear();
        pace_.answered();
    }
    modes_.resumed(given_back, now());
    // The main screen's state first: the prompts' entry lies under play's
    // flags.
    push_prompt_entry(console);
    if (phase_ == Phase::Play) {
        screen_.enter(console);
    }
    write_pending(console);
    screen_.resumed(console);
}

void ConsolePlatform::push_prompt_entry(const ResumedConsole& console) {
    TerminalState next = console->switched_on();
    if (modes_.flags_found_on() && !next.on(Switch::PromptEntry)) {
        next.set(Switch::PromptEntry);
        console->switch_state(kPushNoFlags, next);
    }
}

template <typename Done>
void ConsolePlatform::drain_until(double deadline, Done done) {
    while (!hung_up_) {
        const ResumedConsole console = resume_point();
        // A stop may have settled what was being waited for.
        if (done()) {
            return;
        }
        const double start = now();
        const double until = waiting() ? std::min(deadline, waited_until()) : deadline;
        events_.clear();
        if (!console->read_events(std::max(0.0, until - start), events_)) {
            hung_up_ = true;
            return;
        }
        const double arrived = now();
        for (const InputEvent& event : events_) {
            feed(event, arrived);
        }
        modes_.advance(arrived);
        if (pace_.lost(arrived)) {
            // The terminal is drawn to again, as if it answered nothing.
            drop_frame_asker();
        }
        // What came before a stop during the read is the game's from before
        // it; the game resumes before it writes anything more.
        write_pending(resume_point());
        if (done() || now() >= deadline) {
            return;
        }
    }
}

void ConsolePlatform::feed(const InputEvent& event, double arrived) {
    if (event.kind == InputKind::DeviceAttributes && !askers_.empty()) {
        const Asker asker = askers_.front();
        askers_.pop_front();
        if (asker == Asker::Frame) {
            pace_.answered();
            return;
        }
    }
    modes_.feed(event, arrived);
}

bool ConsolePlatform::waiting() const {
    return modes_.waiting() || pace_.answer_due();
}

double ConsolePlatform::waited_until() const {
    double until = kNoDeadline;
    if (modes_.waiting()) {
        until = modes_.deadline();
    }
    if (pace_.answer_due()) {
        until = std::min(until, pace_.lost_at());
    }
    return until;
}

void ConsolePlatform::drop_frame_asker() {
    const auto frame = std::find(askers_.begin(), askers_.end(), Asker::Frame);
    if (frame != askers_.end()) {
        askers_.erase(frame);
    }
    pace_.answered();
}

void ConsolePlatform::settle() {
    // The last frame's answer too must be in before the line mode echoes it.
    if (waiting()) {
        drain_until(kNoDeadline, [this] { return !waiting(); });
    }
}

void ConsolePlatform::write_pending(const ResumedConsole& console, std::optional<InputMode> input) {
    const TerminalState current = console->switched_on();
    KeyModes::Said said = modes_.take_output();
    askers_.insert(askers_.end(), static_cast<std::size_t>(said.requests), Asker::KeyModes);
    // A question the negotiation gave up on is answered by no one: a late
    // answer is nobody's.
    const auto awaited = static_cast<std::ptrdiff_t>(modes_.answers_awaited());
    while (std::count(askers_.begin(), askers_.end(), Asker::KeyModes) > awaited) {
        askers_.erase(std::find(askers_.begin(), askers_.end(), Asker::KeyModes));
    }
    TerminalState next = current;
    next.switches =
        static_cast<std::uint8_t>((current.switches & ~KeyModes::kOwnSwitches) | modes_.switched());
    next.answers_due = static_cast<std::uint8_t>(askers_.size());
    if (input) {
        next.input = *input;
    }
    if (said.bytes.empty() && next == current) {
        return;
    }
    console->switch_state(said.bytes, next);
}

}  // namespace kirbalush
