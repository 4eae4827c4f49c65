// The game's console on POSIX systems: a terminal on standard input, with
// the game's text on standard output, for Linux, macOS and the BSDs alike.
//
// Contract: construction waits for the foreground, saves the terminal's modes
// and installs the restore handlers before anything is changed
// (posix_signals.h); every switch of the terminal's modes goes through the
// record (posix_record.h). Input is waited for with select() and decoded
// (posix_input.h); the screen is cleared by the system's clear command
// through the shell (posix_shell.h), or by the game's own escape sequences
// where that command cannot clear; texts are written and keys read in the
// terminal's encoding (posix_encoding.h).
//
// What switches the terminal (keyboard flags, focus reports, questions, the
// alternate screen, the cursor) goes to the terminal itself: to standard
// output where that is the terminal the keys come from, else to the
// terminal opened by its name, so that a pipe whose reader dies never keeps
// the way back from the game. Where the text goes elsewhere, the screen's
// modes are left alone. Input is read while the clear command runs, and the
// control characters that reach the game as input (the keyboard protocol
// takes them from the line discipline; a terminal that is not the
// controlling one has no line discipline to make signals of them) act as
// the line discipline would (line_discipline.h): the signal goes to the
// terminal's foreground process group.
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

    Abilities abilities() const override { return abilities_; }
    void write(std::string_view bytes) override;
    bool read_events(double timeout, std::vector<InputEvent>& events) override;
    LineRead read_line() override;
    void clear() override;
    void switch_state(std::string_view bytes, const TerminalState& state) override;
    TerminalState switched_on() const override;
    std::optional<bool> take_resume() override;

private:
    // Reads what has arrived into `events`, acting on the control
    // characters as the line discipline would.
    bool take_input(double timeout, std::vector<InputEvent>& events);

    int input_fd_;
    int output_fd_;
    int opened_terminal_ = -1;  // the terminal opened by its name, where the text goes elsewhere
    Abilities abilities_;
    TextEncoder encoder_;
    std::string encoded_;
    InputPump input_;
    const char* clear_command_;  // null: the game clears by itself
    // Input read while the clear command ran, for the next read_events().
    std::vector<InputEvent> read_meanwhile_;
    bool input_ended_ = false;
};

}  // namespace kirbalush::posix
