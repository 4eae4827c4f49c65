// The game's console on POSIX systems.
#include "posix/posix_console.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <limits>

#include "console/escapes.h"
#include "posix/line_discipline.h"
#include "posix/posix_clock.h"
#include "posix/posix_input.h"
#include "posix/posix_output.h"
#include "posix/posix_signals.h"

namespace kirbalush::posix {

namespace {

// A flood of input is read a bounded amount at a time, so the game's ticks
// go on meanwhile.
constexpr int kMostReadsAtOnce = 16;
// A command that left its end of the exit pipe to a child of its own, or
// closed it, is looked at this often instead.
constexpr double kLookAgainSeconds = 0.05;
constexpr double kLookAgainAfterPipeSeconds = 0.001;

// Whether `output_fd` is the very terminal the keys come from.
bool same_terminal(int input_fd, int output_fd) {
    struct stat input {};
    struct stat output {};
    return ::isatty(output_fd) != 0 && ::fstat(input_fd, &input) == 0 &&
           ::fstat(output_fd, &output) == 0 && S_ISCHR(output.st_mode) &&
           input.st_rdev == output.st_rdev;
}

// The terminal the keys come from, opened for writing by its name; -1 where
// it has none or cannot be opened.
int open_terminal(int input_fd) {
    const char* name = ::ttyname(input_fd);
    return name == nullptr ? -1 : ::open(name, O_WRONLY | O_NOCTTY | O_CLOEXEC);
}

constexpr double kForever = std::numeric_limits<double>::infinity();

// Waits until the command ends or `deadline` passes, calling take() when
// input has arrived on `input_fd` (none where negative), until it says the
// input has ended.
template <typename Take>
bool wait_for_end(ShellCommand& command, double deadline, int input_fd, Take take) {
    while (!command.reap()) {
        double left = deadline - monotonic_seconds();
        if (left <= 0) {
            return false;
        }
        left =
            std::min(left, command.exit_fd() >= 0 ? kLookAgainSeconds : kLookAgainAfterPipeSeconds);
        const Waited waited = wait_for_input(input_fd, left, command.exit_fd());
        if (waited.other) {
            // Nothing is ever written: readable means closed.
            command.exit_seen();
        }
        if (waited.input && !take()) {
            input_fd = -1;
        }
    }
    return true;
}

Outputs find_outputs(int input_fd, int output_fd) {
    Outputs outputs;
    if (output_fd >= 0 && same_terminal(input_fd, output_fd)) {
        outputs.text = output_fd;
        outputs.terminal = output_fd;
        outputs.text_on_terminal = true;
        return outputs;
    }
    outputs.opened = open_terminal(input_fd);
    outputs.terminal = outputs.opened;
    if (output_fd >= 0) {
        outputs.text = output_fd;
    } else {
        // Nothing was given to write the text to: the player still sees the
        // game where they play it.
        outputs.text = outputs.opened;
        outputs.text_on_terminal = outputs.opened >= 0;
    }
    return outputs;
}

}  // namespace

PosixConsole::PosixConsole(int input_fd, int output_fd, std::string_view codeset)
    : input_fd_(input_fd),
      outputs_(find_outputs(input_fd, output_fd)),
      taken_(input_fd, outputs_.terminal),
      encoder_(codeset),
      decoder_(codeset),
      clear_command_(choose_clear(taken_.running_command())) {
    abilities_.can_ask = outputs_.terminal >= 0;
    abilities_.synchronized_output = outputs_.text_on_terminal;
    abilities_.alternate_screen = outputs_.text_on_terminal;
    abilities_.hides_cursor = outputs_.text_on_terminal;
    abilities_.frames_answered = outputs_.text_on_terminal && abilities_.can_ask;
}

PosixConsole::~PosixConsole() {
    if (outputs_.opened >= 0) {
        ::close(outputs_.opened);
    }
}

void PosixConsole::write(std::string_view bytes) {
    write_encoded(outputs_.text, bytes);
}

void PosixConsole::write_encoded(int fd, std::string_view bytes) {
    if (!encoder_.converts()) {
        write_all(fd, bytes);
        return;
    }
    encoded_.clear();
    encoder_.encode(bytes, encoded_);
    write_all(fd, encoded_);
}

void PosixConsole::echo(const std::vector<InputEvent>& line, std::size_t echoed) {
    if (outputs_.terminal < 0) {
        return;
    }
    // The echo only ever grows: what the keys echoed before is where it
    // starts.
    const std::string before = echo_of(
        taken_.canonical(), {line.begin(), line.begin() + static_cast<std::ptrdiff_t>(echoed)});
    const std::string all = echo_of(taken_.canonical(), line);
    write_encoded(outputs_.terminal, std::string_view(all).substr(before.size()));
}

bool PosixConsole::read_events(double timeout, std::vector<InputEvent>& events) {
    if (input_ended_ || !read_meanwhile_.empty()) {
        events.insert(events.end(), read_meanwhile_.begin(), read_meanwhile_.end());
        read_meanwhile_.clear();
        return !input_ended_;
    }
    return take_input(timeout, events);
}

bool PosixConsole::take_input(double timeout, std::vector<InputEvent>& events) {
    if (!wait_for_input(input_fd_, timeout).input) {
        return true;
    }
    const std::size_t first = events.size();
    std::array<char, 512> buffer{};
    for (int reads = 0; reads < kMostReadsAtOnce; ++reads) {
        const ReadSome got = read_some(input_fd_, buffer.data(), buffer.size());
        if (got.what == Read::Ended) {
            return false;
        }
        if (got.what == Read::NothingYet) {
            break;
        }
        decoder_.feed({buffer.data(), got.size}, events);
        if (got.size < buffer.size() || !wait_for_input(input_fd_, 0).input) {
            break;
        }
    }
    std::size_t kept = first;
    for (std::size_t i = first; i < events.size(); ++i) {
        InputEvent event = events[i];
        if (event.kind == InputKind::Control) {
            const LineAction action =
                line_action(taken_.found(), static_cast<unsigned char>(event.value));
            if (const int signal_number = signal_of(action)) {
                // What came with it belongs to a game that is interrupted
                // or stopped now; after a stop the keys start afresh.
                events.resize(kept);
                taken_.act_on_signal_key(signal_number);
                return true;
            }
            if (action == LineAction::EndOfInput) {
                event = {InputKind::EndOfInput};
            }
        }
        events[kept++] = event;
    }
    events.resize(kept);
    return true;
}

Console::LineRead PosixConsole::read_line() {
    decoder_.reset();
    std::array<char, 256> buffer{};
    std::vector<InputEvent> events;
    while (true) {
        std::optional<LineEnd> end;
        {
            // A continue that comes after the look below must end the wait,
            // not slip in before it: the wait has no end of its own.
            const SignalHold held(stop_and_continue());
            if (taken_.continued()) {
                return LineRead::Continued;
            }
            const Waited waited = wait_for_input(input_fd_, -1, -1, &held.previous());
            if (waited.interrupted) {
                continue;
            }
        }
        const ReadSome got = read_some(input_fd_, buffer.data(), buffer.size());
        if (got.what == Read::Ended) {
            return LineRead::Ended;
        }
        if (got.what == Read::NothingYet) {
            continue;
        }
        events.clear();
        decoder_.feed({buffer.data(), got.size}, events);
        const bool line_feed_last = buffer[got.size - 1] == '\n';
        for (const InputEvent& event : events) {
            end = line_end_at(event, taken_.found(), line_feed_last);
            if (end) {
                break;
            }
        }
        if (!end) {
            continue;
        }
        switch (*end) {
        case LineEnd::Enter:
            return LineRead::Line;
        case LineEnd::EnterKey:
            write_all(outputs_.text, "\n");  // the echo a line feed would have had
            return LineRead::Line;
        case LineEnd::InputEnded:
            return LineRead::Ended;
        case LineEnd::Interrupt:
            taken_.act_on_signal_key(SIGINT);
            break;
        case LineEnd::Quit:
            taken_.act_on_signal_key(SIGQUIT);
            break;
        case LineEnd::Suspend:
            taken_.act_on_signal_key(SIGTSTP);
            break;
        case LineEnd::Signal:
            break;
        }
    }
}

bool wait_for_command(ShellCommand& command, double deadline) {
    return wait_for_end(command, deadline, -1, [] { return false; });
}

const char* choose_clear(RunningCommand& running, double seconds) {
    const double deadline = monotonic_seconds() + seconds;
    for (std::size_t index = 0; index < kClearChoiceCount;) {
        ShellCommand check(kClearChoices[index].check, running, ShellCommand::kQuiet);
        ClearCheck result = ClearCheck::TimedOut;
        if (wait_for_command(check, deadline)) {
            const int status = check.status();
            result = status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0
                         ? ClearCheck::Works
                         : ClearCheck::Fails;
        }
        const ClearDecision decision = after_clear_check(index, result);
        if (decision.chosen) {
            return kClearChoices[decision.index].command;
        }
        index = decision.index;
    }
    return nullptr;
}

void PosixConsole::clear() {
    ClearFallback fallback = ClearFallback::ThisFrame;
    if (clear_command_ != nullptr) {
        ShellCommand clearing(clear_command_, taken_.running_command(), outputs_.text);
        // Keys act at once, whatever the command does meanwhile.
        wait_for_end(clearing, kForever, input_ended_ ? -1 : input_fd_, [this] {
            input_ended_ = !take_input(0, read_meanwhile_);
            return !input_ended_;
        });
        fallback = fallback_after_clear(clearing.status(), clearing.stopped());
    }
    if (fallback == ClearFallback::None) {
        return;
    }
    if (fallback == ClearFallback::FromNowOn) {
        clear_command_ = nullptr;
    }
    write_all(outputs_.text, kClearScreen);
}

std::optional<WindowSize> PosixConsole::window_size() const {
    winsize size{};
    if (!outputs_.text_on_terminal || ::ioctl(outputs_.text, TIOCGWINSZ, &size) != 0 ||
        size.ws_col == 0 || size.ws_row == 0) {
        return std::nullopt;
    }
    return WindowSize{size.ws_col, size.ws_row};
}

std::optional<bool> PosixConsole::resume() {
    const std::optional<bool> given_back = taken_.resume();
    if (given_back) {
        // A sequence cut short by the stop is not finished after it.
        decoder_.reset();
    }
    return given_back;
}

}  // namespace kirbalush::posix
