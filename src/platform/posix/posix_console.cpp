// The game's console on POSIX systems.
#include "posix_console.h"

#include <signal.h>
#include <unistd.h>

#include <memory>

#include "clock.h"
#include "console_platform.h"
#include "posix_output.h"
#include "posix_restore.h"
#include "posix_shell.h"
#include "system_platform.h"

namespace kirbalush::posix {

PosixConsole::PosixConsole(int input_fd, int output_fd)
    : output_fd_(output_fd), input_(input_fd), clear_command_(nullptr) {
    install_restore(input_fd, output_fd);
    clear_command_ = choose_clear_command();
}

PosixConsole::~PosixConsole() {
    restore_at_exit();
}

void PosixConsole::write(std::string_view bytes) {
    write_all(output_fd_, bytes);
}

bool PosixConsole::read_events(double timeout, std::vector<InputEvent>& events) {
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
    posix::enter_key_mode();
}

void PosixConsole::leave_key_mode() {
    posix::leave_key_mode();
    input_.reset();
}

bool PosixConsole::read_line() {
    return input_.read_line();
}

void PosixConsole::clear() {
    run_shell_command(clear_command_, false);
}

void PosixConsole::switch_state(std::string_view bytes, const TerminalState& state) {
    const HeldSignals held;
    posix::publish(state);
    write_all(output_fd_, bytes);
}

std::optional<bool> PosixConsole::take_resume() {
    const std::optional<bool> given_back = posix::take_resume();
    if (given_back) {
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
        std::make_unique<posix::PosixConsole>(STDIN_FILENO, STDOUT_FILENO),
        std::make_unique<SystemClock>(), seed);
}

}  // namespace kirbalush
