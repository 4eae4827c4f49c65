// The terminal modes the game sets itself, derived from the modes it found.
//
// Contract: pure functions of the modes found. Whatever a previous program
// left behind (`stty raw`, `-icrnl`, `-icanon min 0 time 5`, the keyboard
// protocol's flags still pushed), the prompts get a line that Enter ends in
// every form the terminal may send it, and play gets every key byte by byte;
// output lines begin at the left edge in both. Everything the game does not
// need changed stays as found, and the modes found are what is given back.
#pragma once

#include <termios.h>

namespace kirbalush::posix {

// Canonical mode for the prompts: lines edited and echoed by the line
// discipline, ended by a carriage return or a line feed, and also by the
// final byte of a key of the kitty keyboard protocol (Enter as CSI 13 u)
// and by the interrupt character, so the reader can look at them.
// `controlling`: the terminal is the game's controlling terminal, where the
// line discipline can turn Ctrl+C and Ctrl+Z into signals; elsewhere they
// arrive as input.
termios canonical_modes(const termios& found, bool controlling);

// Non-canonical mode for play: byte-wise input without echo, and no flush of
// the output on a signal key (the way out flushes it itself).
termios noncanonical_modes(const termios& found, bool controlling);

}  // namespace kirbalush::posix
