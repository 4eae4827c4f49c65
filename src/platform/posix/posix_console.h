// The game's console on POSIX systems: a terminal on standard input and
// output, for Linux, macOS and the BSDs alike.
//
// Contract: construction waits for the foreground, saves the terminal's modes
// and installs the restore handlers before anything is changed
// (posix_signals.h), then sets the game's own line mode (posix_modes.h);
// input is waited for with select() and decoded (posix_input.h); the screen
// is cleared by the system's clear command through the shell
// (posix_shell.h), or by the game's own escape sequences where that command
// cannot clear; texts are written and keys read in the terminal's encoding
// (posix_encoding.h). Input is read while the clear command runs, and Ctrl+C
// and Ctrl+Z reported as keys (the keyboard protocol takes them from the line
// discipline, and a terminal that is not the controlling one has no line
// discipline to make signals of them) are turned at once into the signals
// they would have been.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "posix/posix_encoding.h"
#include "posix/posix_input.h"

namespace kirbalush::posix {

class PosixConsole final : public Console {
public:
    // The texts and keys are in `codeset`, the encoding the locale names.
    PosixConsole(int input_fd, int output_fd, std::string_view codeset);
    ~PosixConsole() override;
    PosixConsole(const PosixConsole&) = delete;
    PosixConsole& operator=(const PosixConsole&) = delete;
    PosixConsole(PosixConsole&&) = delete;
    PosixConsole& operator=(PosixConsole&&) = delete;

    bool reports_releases() const override { return false; }
    bool synchronized_output() const override { return true; }
    bool alternate_screen() const override { return true; }
    void write(std::string_view bytes) override;
    bool read_events(double timeout, std::vector<InputEvent>& events) override;
    void enter_key_mode() override;
    void leave_key_mode() override;
    bool read_line() override;
    void clear() override;
    void switch_state(std::string_view bytes, const TerminalState& state) override;
    std::optional<bool> take_resume() override;
    TerminalState switched_on() const override;

private:
    // Reads what has arrived into `events`, acting on Ctrl+C and Ctrl+Z.
    bool take_input(double timeout, std::vector<InputEvent>& events);

    // After a stop, the game's modes again, once in the foreground.
    std::optional<bool> resume();

    int input_fd_;
    int output_fd_;
    TextEncoder encoder_;
    std::string encoded_;
    InputPump input_;
    const char* clear_command_;  // null: the game clears by itself
    // Input read while the clear command ran, for the next read_events().
    std::vector<InputEvent> read_meanwhile_;
    bool input_ended_ = false;
    bool key_mode_ = false;
    // A resume the line reader took, for the next take_resume().
    std::optional<bool> resumed_;
};

}  // namespace kirbalush::posix
