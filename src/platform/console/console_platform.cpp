// The game's platform on a terminal or console.
#include "console/console_platform.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "console/escapes.h"

namespace kirbalush {

namespace {

// Seeded once, from an unpredictable source unless a seed is given: every
// run of the game gets its own field.
std::mt19937 seeded_generator(std::optional<std::uint32_t> seed) {
    if (seed) {
        return std::mt19937(*seed);
    }
    std::random_device device;
    std::seed_seq sequence{device(), device(), device(), device()};
    return std::mt19937(sequence);
}

constexpr double kNoDeadline = std::numeric_limits<double>::infinity();

}  // namespace

int uniform_int(std::mt19937& generator, int low, int high) {
    // mt19937 gives every 32-bit value alike; values from the last, partial
    // run of `span` are drawn again, so each residue is equally likely.
    constexpr std::uint64_t kValues = std::uint64_t{1} << 32U;
    const auto span = static_cast<std::uint64_t>(std::int64_t{high} - std::int64_t{low} + 1);
    const std::uint64_t limit = kValues - kValues % span;
    std::uint64_t value = generator();
    while (value >= limit) {
        value = generator();
    }
    return static_cast<int>(std::int64_t{low} + static_cast<std::int64_t>(value % span));
}

ConsolePlatform::ConsolePlatform(std::unique_ptr<Console> console, std::unique_ptr<Clock> clock,
                                 std::optional<std::uint32_t> seed)
    : console_(std::move(console)),
      clock_(std::move(clock)),
      generator_(seeded_generator(seed)),
      modes_(console_->reports_releases() ? KeyModes::Source::Console
                                          : KeyModes::Source::Terminal) {}

double ConsolePlatform::now() {
    return clock_->monotonic_seconds();
}

void ConsolePlatform::sleep_for(double seconds) {
    drain_until(clock_->monotonic_seconds() + seconds, [] { return false; });
}

int ConsolePlatform::random_int(int low, int high) {
    return uniform_int(generator_, low, high);
}

bool ConsolePlatform::is_held(Key key) {
    drain_until(clock_->monotonic_seconds(), [] { return false; });
    if (hung_up_) {
        // The terminal is gone: end the game as if Q were held.
        return key == Key::Q;
    }
    return modes_.is_held(key, clock_->monotonic_seconds());
}

void ConsolePlatform::print(std::string_view text) {
    resume_if_continued();
    if (redrawing_ && console_->alternate_screen()) {
        last_frame_.assign(text);
    }
    redrawing_ = false;
    std::string out;
    out.reserve(text.size() + kReset.size() + kEndSync.size());
    out += text;
    out += kReset;
    if (sync_open_) {
        out += kEndSync;
        sync_open_ = false;
    }
    console_->write(out);
}

void ConsolePlatform::clear_screen() {
    resume_if_continued();
    begin_redraw();
}

void ConsolePlatform::begin_redraw() {
    redrawing_ = true;
    if (console_->synchronized_output()) {
        // The begin marker must reach the terminal before the command's bytes.
        console_->write(kBeginSync);
        sync_open_ = true;
    }
    console_->clear();
}

bool ConsolePlatform::prompt(std::string_view text) {
    resume_if_continued();
    const bool ending = phase_ == Phase::EndScreen && modes_.in_key_mode();
    if (ending && !on_alternate_screen()) {
        // A stop has left the alternate screen already: the prompt goes
        // under the last frame on the main screen at once.
        print_last_frame();
    }
    print(text);
    if (ending) {
        const bool shown_on_alternate = on_alternate_screen();
        // The keyboard flags are popped on the screen they were pushed on.
        const bool answered = leave_play();
        if (shown_on_alternate) {
            show_on_main_screen(text);
        }
        if (answered) {
            console_->write("\n");  // the echo line mode would have given the Enter
            return true;
        }
    }
    return !hung_up_ && console_->read_line();
}

void ConsolePlatform::begin(Phase phase) {
    phase_ = phase;
    resume_if_continued();
    if (phase == Phase::Play) {
        begin_play();
    }
}

void ConsolePlatform::print_last_frame() {
    if (!last_frame_.empty()) {
        const std::string frame = std::move(last_frame_);
        last_frame_.clear();
        print(frame);
    }
}

void ConsolePlatform::show_on_main_screen(std::string_view prompt) {
    if (on_alternate_screen()) {
        write_pending(kLeaveAlternateScreen, false);
    }
    print_last_frame();
    print(prompt);
}

void ConsolePlatform::begin_play() {
    console_->enter_key_mode();
    modes_.begin(clock_->monotonic_seconds());
    enter_play_screen();
    settle();
}

void ConsolePlatform::enter_play_screen() {
    // Entered before the keyboard flags are asked or pushed: a terminal
    // keeps a stack of them for each screen.
    if (console_->alternate_screen() && !on_alternate_screen()) {
        write_pending(kEnterAlternateScreen, true);
    } else {
        write_pending();
    }
}

bool ConsolePlatform::leave_play() {
    resume_if_continued();
    modes_.end_play(clock_->monotonic_seconds());
    write_pending();
    settle();
    // Back to line mode, dropping what is left of the game's input, so only
    // a fresh Enter answers the prompt.
    console_->leave_key_mode();
    return modes_.answered();
}

void ConsolePlatform::resume_if_continued() {
    const std::optional<bool> given_back = console_->take_resume();
    if (!given_back) {
        return;
    }
    modes_.resumed(*given_back, clock_->monotonic_seconds());
    if (modes_.in_key_mode()) {
        console_->enter_key_mode();
    }
    if (phase_ == Phase::Play) {
        // The stop left the alternate screen with everything else.
        enter_play_screen();
    } else {
        write_pending();
    }
    // A stop between the clear and its frame handed the screen to the
    // shell meanwhile: the frame gets a clear screen of its own.
    if (redrawing_) {
        begin_redraw();
    }
}

template <typename Done>
void ConsolePlatform::drain_until(double deadline, Done done) {
    while (!hung_up_) {
        resume_if_continued();
        // A stop may have settled what was being waited for.
        if (done()) {
            return;
        }
        const double now = clock_->monotonic_seconds();
        const double until = modes_.waiting() ? std::min(deadline, modes_.deadline()) : deadline;
        events_.clear();
        if (!console_->read_events(std::max(0.0, until - now), events_)) {
            hung_up_ = true;
            return;
        }
        const double arrived = clock_->monotonic_seconds();
        for (const InputEvent& event : events_) {
            modes_.feed(event, arrived);
        }
        modes_.advance(arrived);
        write_pending();
        if (done() || clock_->monotonic_seconds() >= deadline) {
            return;
        }
    }
}

void ConsolePlatform::settle() {
    if (modes_.waiting()) {
        drain_until(kNoDeadline, [this] { return !modes_.waiting(); });
    }
}

void ConsolePlatform::write_pending(std::string_view first, std::optional<bool> alternate) {
    // After a stop that gave the terminal back, nothing is on any more, the
    // alternate screen included.
    const TerminalState current = console_->switched_on();
    std::string out(first);
    out += modes_.take_output();
    TerminalState next = modes_.terminal_state();
    next.alternate_screen = alternate.value_or(current.alternate_screen);
    if (out.empty() && next == current) {
        return;
    }
    console_->switch_state(out, next);
}

}  // namespace kirbalush
