// The game's console on POSIX systems.
#include "posix/posix_console.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>

#include "console/clock.h"
#include "console/console_platform.h"
#include "console/escapes.h"
#include "console/system_platform.h"
#include "posix/posix_job_control.h"
#include "posix/posix_output.h"
#include "posix/posix_record.h"
#include "posix/posix_restore.h"
#include "posix/posix_shell.h"
#include "posix/posix_signals.h"

namespace kirbalush::posix {

PosixConsole::PosixConsole(int input_fd, int output_fd, std::string_view codeset)
    : input_fd_(input_fd),
      output_fd_(output_fd),
      encoder_(codeset),
      input_(input_fd, InputTranscoder(codeset)),
      clear_command_(nullptr) {
    install_restore(input_fd, output_fd);
    clear_command_ = choose_clear_command();
    posix::enter_line_mode();
}

PosixConsole::~PosixConsole() {
    restore_at_exit();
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
    for (std::size_t i = first; i < events.size(); ++i) {
        const InputKind kind = events[i].kind;
        if (kind == InputKind::Interrupt || kind == InputKind::Suspend) {
            // What came with it belongs to a game that is interrupted or
            // stopped now; after a stop the keys start afresh.
            events.resize(first);
            ::raise(kind == InputKind::Interrupt ? SIGINT : SIGTSTP);
            break;
        }
    }
    return true;
}

void PosixConsole::enter_key_mode() {
    key_mode_ = true;
    posix::enter_key_mode();
}

void PosixConsole::leave_key_mode() {
    key_mode_ = false;
    posix::leave_key_mode();
    input_.reset();
}

bool PosixConsole::read_line() {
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
            // A stop gave the terminal back: the line is read in the game's
            // mode again once the game is in the foreground.
            if (const std::optional<bool> given_back = resume()) {
                resumed_ = resumed_.value_or(false) || *given_back;
            }
            end = input_.read_line(&previous);
            ::sigprocmask(SIG_SETMASK, &previous, nullptr);
        }
        switch (end) {
        case LineEnd::Enter:
            return true;
        case LineEnd::EnterKey:
            write_all(output_fd_, "\n");  // the echo a line feed would have had
            return true;
        case LineEnd::InputEnded:
            return false;
        case LineEnd::Interrupt:
            ::raise(SIGINT);
            break;
        case LineEnd::Suspend:
            ::raise(SIGTSTP);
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
    const HeldSignals held;
    posix::publish(state);
    write_all(output_fd_, bytes);
}

TerminalState PosixConsole::switched_on() const {
    return posix::switched_on();
}

std::optional<bool> PosixConsole::resume() {
    const std::optional<bool> given_back = posix::take_resume();
    if (given_back) {
        input_.reset();
        if (key_mode_) {
            posix::enter_key_mode();
        } else {
            posix::enter_line_mode();
        }
    }
    return given_back;
}

std::optional<bool> PosixConsole::take_resume() {
    std::optional<bool> given_back = resumed_;
    resumed_.reset();
    if (const std::optional<bool> now = resume()) {
        given_back = given_back.value_or(false) || *now;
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
