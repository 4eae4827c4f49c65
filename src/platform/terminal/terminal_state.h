// What the game has switched on in its terminal: the one record of it, which
// every way out reads to give the terminal back as it was found.
#pragma once

namespace kirbalush {

// How the terminal takes what the player types.
enum class InputMode : unsigned char {
    Found,  // as the game found it: the game has changed nothing
    Line,   // the prompts' line, edited and echoed by the line discipline
    Keys,   // key by key, unechoed: play, and the terminal's answers
};

struct TerminalState {
    InputMode input = InputMode::Found;
    // An entry of no keyboard flags pushed over flags a program before the
    // game left on, so that the prompts get their keys as plain text.
    bool prompt_flags = false;
    // Play's keyboard flags, pushed on the screen play is drawn on.
    bool keyboard_flags = false;
    bool focus_reports = false;
    // The frames are drawn on the alternate screen.
    bool alternate_screen = false;
    bool cursor_hidden = false;
    // A request is out whose answers end with the device attributes; they
    // must not be left for the shell to read.
    bool reply_due = false;
    bool operator==(const TerminalState&) const = default;
};

}  // namespace kirbalush
