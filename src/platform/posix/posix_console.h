// The game's console on POSIX systems, for Linux, macOS and the BSDs alike:
// the input and output of a terminal on standard input, taken for the game
// (taken_terminal.h), with the game's text on standard output.
//
// Contract: the texts are written and the keys read in the terminal's
// encoding (posix_encoding.h). What switches the terminal (keyboard flags,
// focus reports, questions, the alternate screen, the cursor) goes to the
// terminal itself, also where the text goes elsewhere, so that a pipe whose
// reader dies never keeps the way back from the game. The control
// characters that reach the game as input act as the line discipline would
// (line_discipline.h). Input is read while the clear command runs.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "posix/posix_encoding.h"
#include "posix/posix_shell.h"
#include "posix/taken_terminal.h"

namespace kirbalush::posix {

// Where the game's text goes and where the bytes that switch the terminal
// go, found from the descriptors it was started with.
struct Outputs {
    int text = -1;      // where the texts and frames go
    int terminal = -1;  // the terminal the keys come from, for writing; -1: none
    // The text goes to that very terminal, so the modes of its screen can
    // be switched.
    bool text_on_terminal = false;
    // A descriptor opened here, to be closed with the console.
    int opened = -1;
};

// Waits until the command ends, or `deadline` passes (seconds on the
// monotonic clock); false when the time ran out first.
bool wait_for_command(ShellCommand& command, double deadline);

// The clear to run before every frame (kClearChoices), each checked quietly,
// writing nothing to the terminal, within `seconds` in all; null where none
// can clear.
const char* choose_clear(RunningCommand& running, double seconds = kClearCheckSeconds);

class PosixConsole final : public Console {
public:
    // The texts and keys are in `codeset`, the encoding the locale names.
    // `output_fd` -1: standard output was closed, and the text goes to the
    // terminal itself.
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
    // To the terminal itself, where its line discipline echoes: also where
    // the text goes elsewhere.
    void echo(const std::vector<InputEvent>& line, std::size_t echoed) override;
    void clear() override;
    std::optional<WindowSize> window_size() const override;
    void switch_state(std::string_view bytes, const TerminalState& state) override {
        taken_.switch_to(bytes, state);
    }
    TerminalState switched_on() const override { return taken_.switched_on(); }
    std::optional<bool> resume() override;

private:
    // Reads what has arrived into `events`, acting on the control
    // characters as the line discipline would.
    bool take_input(double timeout, std::vector<InputEvent>& events);
    // Writes the UTF-8 text in the terminal's encoding.
    void write_encoded(int fd, std::string_view bytes);

    int input_fd_;
    Outputs outputs_;
    TakenTerminal taken_;
    Abilities abilities_;
    TextEncoder encoder_;
    std::string encoded_;
    InputDecoder decoder_;
    const char* clear_command_;  // null: the game clears by itself
    // Input read while the clear command ran, for the next read_events().
    std::vector<InputEvent> read_meanwhile_;
    bool input_ended_ = false;
};

}  // namespace kirbalush::posix
