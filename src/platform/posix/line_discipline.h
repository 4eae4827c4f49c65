// What a control character means by the terminal's own modes, as its line
// discipline would take it: for keys that reach the game as input rather than
// through the line discipline (the keyboard protocol reports Ctrl+C as
// CSI 99;5u; a terminal that is not the game's controlling one has no
// signals to make of them).
//
// Contract: pure; the characters are the ones the player set (`stty intr
// ^X`), and a character set to nothing (`stty intr undef`) means nothing.
#pragma once

#include <termios.h>

namespace kirbalush::posix {

enum class LineAction {
    None,
    Interrupt,   // VINTR: SIGINT
    Quit,        // VQUIT: SIGQUIT
    Suspend,     // VSUSP: SIGTSTP
    EndOfInput,  // VEOF, at the start of a line
};

LineAction line_action(const termios& modes, unsigned char byte);

// The signal a line action sends to the terminal's foreground process
// group, or 0.
int signal_of(LineAction action);

}  // namespace kirbalush::posix
