// The game's console on POSIX systems.
#include "posix/posix_console.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>

#include "console/clock.h"
#include "console/console_platform.h"
#include "console/escapes.h"
#include "console/system_platform.h"
#include "posix/line_discipline.h"
#include "posix/posix_job_control.h"
#include "posix/posix_output.h"
#include "posix/posix_record.h"
#include "posix/posix_restore.h"
#include "posix/posix_shell.h"
#include "posix/posix_signals.h"

namespace kirbalush::posix {

namespace {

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

// Sends the signal as the line discipline would, to the terminal's
// foreground process group: the game, and whatever shares its job (the
// script that started it, the other commands of its pipeline). Without a
// controlling terminal there is no such group, and it goes to the game.
// The terminal is given back first, where the signal is to stop or end the
// game: the shell takes it as soon as the rest of the job has stopped or
// ended, which may be before the game's own handler has run. A signal the
// game was started with ignored (a game started from a background job
// ignores Ctrl+\) leaves it playing, as the line discipline's would.
void signal_foreground(int input_fd, int signal_number) {
    struct sigaction action {};
    ::sigaction(signal_number, nullptr, &action);
    if (action.sa_handler != SIG_IGN) {
        const HeldSignals held;
        stop_running_command();
        restore_terminal(signal_number == SIGTSTP ? Leaving::Stop : Leaving::Signal);
    }
    const pid_t group = ::tcgetpgrp(input_fd);
    if (group > 0) {
        ::kill(-group, signal_number);
    } else {
        ::raise(signal_number);
    }
}

}  // namespace

PosixConsole::PosixConsole(int input_fd, int output_fd, std::string_view codeset)
    : input_fd_(input_fd),
      output_fd_(output_fd),
      encoder_(codeset),
      input_(input_fd, InputTranscoder(codeset)),
      clear_command_(nullptr) {
    const bool text_on_terminal = same_terminal(input_fd, output_fd);
    if (!text_on_terminal) {
        opened_terminal_ = open_terminal(input_fd);
    }
    abilities_.can_ask = text_on_terminal || opened_terminal_ >= 0;
    abilities_.synchronized_output = text_on_terminal;
    abilities_.alternate_screen = text_on_terminal;
    abilities_.hides_cursor = text_on_terminal;
    install_restore(input_fd, text_on_terminal ? output_fd : opened_terminal_);
    clear_command_ = choose_clear_command();
}

PosixConsole::~PosixConsole() {
    restore_at_exit();
    if (opened_terminal_ >= 0) {
        ::close(opened_terminal_);
    }
}

void PosixConsole::write(std::string_view bytes) {
    if (!encoder_.converts()) {
        write_all(output_fd_, bytes);
        return;
    }
    encoded_.clear();
    encoder_.encode(bytes, encoded_);
    write_all(output_fd_, encoded_);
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
    const std::size_t first = events.size();
    if (!input_.read_events(timeout, events)) {
        return false;
    }
    std::size_t kept = first;
    for (std::size_t i = first; i < events.size(); ++i) {
        InputEvent event = events[i];
        if (event.kind == InputKind::Control) {
            const LineAction action =
                line_action(record().found, static_cast<unsigned char>(event.value));
            if (const int signal_number = signal_of(action)) {
                // What came with it belongs to a game that is interrupted
                // or stopped now; after a stop the keys start afresh.
                events.resize(kept);
                signal_foreground(input_fd_, signal_number);
                return true;
            }
            if (action != LineAction::EndOfInput) {
                continue;
            }
            event = {InputKind::EndOfInput};
        }
        events[kept++] = event;
    }
    events.resize(kept);
    return true;
}

Console::LineRead PosixConsole::read_line() {
    input_.reset();
    while (true) {
        LineEnd end = LineEnd::Signal;
        {
            // A stop and continue that comes after the look below must end
            // the wait, not slip in before it: the wait has no end of its
            // own.
            sigset_t stops;
            sigemptyset(&stops);
            sigaddset(&stops, SIGTSTP);
            sigaddset(&stops, SIGCONT);
            sigset_t previous;
            ::sigprocmask(SIG_BLOCK, &stops, &previous);
            if (continued()) {
                ::sigprocmask(SIG_SETMASK, &previous, nullptr);
                return LineRead::Continued;
            }
            end = input_.read_line(record().found, &previous);
            ::sigprocmask(SIG_SETMASK, &previous, nullptr);
        }
        switch (end) {
        case LineEnd::Enter:
            return LineRead::Line;
        case LineEnd::EnterKey:
            write_all(output_fd_, "\n");  // the echo a line feed would have had
            return LineRead::Line;
        case LineEnd::InputEnded:
            return LineRead::Ended;
        case LineEnd::Interrupt:
            signal_foreground(input_fd_, SIGINT);
            break;
        case LineEnd::Quit:
            signal_foreground(input_fd_, SIGQUIT);
            break;
        case LineEnd::Suspend:
            signal_foreground(input_fd_, SIGTSTP);
            break;
        case LineEnd::Signal:
            break;
        }
    }
}

void PosixConsole::clear() {
    if (clear_command_ != nullptr) {
        ShellCommand clearing(clear_command_, false);
        ShellCommand::Wait wait = ShellCommand::Wait::Input;
        while (wait != ShellCommand::Wait::Ended) {
            wait = clearing.wait(-1, input_ended_ ? -1 : input_fd_);
            if (wait == ShellCommand::Wait::Input && !take_input(0, read_meanwhile_)) {
                input_ended_ = true;
            }
        }
        // Cut short by a stop is no failure: the frame is drawn again later.
        const int status = clearing.status();
        if (status != -1 && (!WIFEXITED(status) || WEXITSTATUS(status) == 0)) {
            return;
        }
        // It failed after all: this frame, and every one after it where it
        // could run, are cleared by the game itself.
        if (status != -1) {
            clear_command_ = nullptr;
        }
    }
    write_all(output_fd_, kClearScreen);
}

void PosixConsole::switch_state(std::string_view bytes, const TerminalState& state) {
    switch_to(bytes, state);
}

TerminalState PosixConsole::switched_on() const {
    return posix::switched_on();
}

std::optional<bool> PosixConsole::take_resume() {
    const std::optional<bool> given_back = posix::take_resume();
    if (given_back) {
        // A sequence cut short by the stop is not finished after it.
        input_.reset();
    }
    return given_back;
}

}  // namespace kirbalush::posix

namespace kirbalush {

std::unique_ptr<Platform> make_system_platform(std::optional<std::uint32_t> seed) {
    if (::isatty(STDIN_FILENO) == 0) {
        return nullptr;
    }
    return std::make_unique<ConsolePlatform>(
        std::make_unique<posix::PosixConsole>(STDIN_FILENO, STDOUT_FILENO, posix::locale_codeset()),
        std::make_unique<SystemClock>(), seed);
}

}  // namespace kirbalush
