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

#include <optional>
#include <string>
#include <vector>

#include "keys/input_event.h"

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

// What ends a wait for a prompt's line.
enum class LineEnd {
    Enter,       // a line ended by a line feed, which the line discipline echoed
    EnterKey,    // Enter as a key of the kitty keyboard protocol: nothing echoed its line break
    InputEnded,  // an end of file, the end-of-input character as a key, or a hang-up
    Signal,      // a signal handler ran: whoever waits looks around first
    // The interrupt, quit or suspend character arrived as input, not as a
    // signal.
    Interrupt,
    Quit,
    Suspend,
};

// Whether the event, decoded from a read in canonical mode, ends the line,
// and how. `line_feed_last`: that read ended with a line feed, so the line
// discipline ended the line itself and echoed its end.
std::optional<LineEnd> line_end_at(const InputEvent& event, const termios& modes,
                                   bool line_feed_last);

// What the line discipline in `modes` echoes for these keys, typed at the
// start of a line: their text, erased by the erase, kill and word-erase
// characters as ECHOE, ECHOK and ECHOKE have it, and the other control
// characters as ^X where ECHOCTL asks for it. In UTF-8.
std::string echo_of(const termios& modes, const std::vector<InputEvent>& typed);

}  // namespace kirbalush::posix
