// The game's platform on a terminal or console.
#include "console/console_platform.h"

#include <algorithm>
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
    : clock_(std::move(clock)),
      terminal_(std::move(console), [this](bool given_back) { resumed(given_back); }),
      chance_(seed),
      modes_(source_of(terminal_.abilities())),
      screen_(terminal_) {
    modes_.ask(now());
    if (modes_.waiting()) {
        // The answers must not be echoed: the keys are the game's until
        // they are in.
        write_pending(InputMode::Keys);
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
    screen_.show(text);
}

void ConsolePlatform::clear_screen() {
    screen_.begin_frame();
}

bool ConsolePlatform::prompt(std::string_view text) {
    if (phase_ == Phase::Introduction) {
        settle();
        push_prompt_flags();
        write_pending(InputMode::Line);
        print(text);
    } else {
        print(text);
        settle();
        write_pending(InputMode::Line);
    }
    return answer_prompt();
}

bool ConsolePlatform::answer_prompt() {
    // Typed while the keys were still the game's: nothing echoed it.
    if (modes_.ended() || modes_.answered()) {
        terminal_.write("\n");
        return modes_.answered();
    }
    if (hung_up_) {
        return false;
    }
    if (!terminal_.read_line()) {
        // The end of input leaves the cursor on the prompt's line; the
        // shell's next output must not.
        terminal_.write("\n");
        return false;
    }
    return true;
}

void ConsolePlatform::begin(Phase phase) {
    phase_ = phase;
    if (phase == Phase::Play) {
        // Before anything is written: a key typed now must not be echoed.
        write_pending(InputMode::Keys);
        modes_.begin(now());
        screen_.enter();
        write_pending();
        settle();
    } else if (phase == Phase::EndScreen) {
        modes_.end_play(now());
        write_pending();
        screen_.leave();
    }
}

void ConsolePlatform::resumed(bool given_back) {
    modes_.resumed(given_back, now());
    // The main screen's state first: the prompts' flags lie under play's.
    push_prompt_flags();
    if (phase_ == Phase::Play) {
        screen_.enter();
    }
    write_pending();
    screen_.resumed();
}

void ConsolePlatform::push_prompt_flags() {
    TerminalState next = terminal_.switched_on();
    if (modes_.prompt_flags() && !next.prompt_flags) {
        next.prompt_flags = true;
        terminal_.switch_state(kPushNoFlags, next);
    }
}

template <typename Done>
void ConsolePlatform::drain_until(double deadline, Done done) {
    while (!hung_up_) {
        terminal_.resume_if_continued();
        // A stop may have settled what was being waited for.
        if (done()) {
            return;
        }
        const double start = now();
        const double until = modes_.waiting() ? std::min(deadline, modes_.deadline()) : deadline;
        events_.clear();
        if (!terminal_.read_events(std::max(0.0, until - start), events_)) {
            hung_up_ = true;
            return;
        }
        const double arrived = now();
        for (const InputEvent& event : events_) {
            modes_.feed(event, arrived);
        }
        modes_.advance(arrived);
        write_pending();
        if (done() || now() >= deadline) {
            return;
        }
    }
}

void ConsolePlatform::settle() {
    if (modes_.waiting()) {
        drain_until(kNoDeadline, [this] { return !modes_.waiting(); });
    }
}

void ConsolePlatform::write_pending(std::optional<InputMode> input) {
    const TerminalState current = terminal_.switched_on();
    const std::string out = modes_.take_output();
    const KeyModes::Switched switched = modes_.switched();
    TerminalState next = current;
    next.keyboard_flags = switched.keyboard_flags;
    next.focus_reports = switched.focus_reports;
    next.reply_due = switched.reply_due;
    if (input) {
        next.input = *input;
    }
    if (out.empty() && next == current) {
        return;
    }
    terminal_.switch_state(out, next);
}

}  // namespace kirbalush
