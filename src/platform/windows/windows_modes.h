// What the game asks of the Windows console and what it gives back, decided
// from what it found there: the modes for play, for the prompts and for
// drawing, the way back to the modes found, and the waits for input.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "terminal/terminal_state.h"

namespace kirbalush {

// The input modes the game reads keys in during play: key records one by one,
// unechoed, with Ctrl+C still a console event and Quick Edit off (a click
// into the window would pause the game until a key is pressed).
DWORD play_input_mode(DWORD found);

// The input mode the prompts read their line in: echoed line input whatever
// mode a previous program left the console in, the rest as it was found.
DWORD prompt_input_mode(DWORD found);

// The input modes to set, in order, so that the console's input is as it was
// found: its editing settings and what its input mode reports.
std::vector<DWORD> input_modes_given_back(DWORD found);

// The output mode the game draws in: escape sequences understood (where the
// console can), and line feeds that start a new line at its left edge.
DWORD drawing_output_mode(DWORD found);
// The same without the escape sequences, for a console that cannot take them.
DWORD plain_output_mode(DWORD found);

// The bytes that end whatever the game switched on through the escape
// sequences: the synchronized update, what `state` has on, and the colour.
std::string bytes_given_back(const TerminalState& state);

// How long to wait for input, in whole milliseconds: never less than asked,
// since a wait rounded down to 0 would spin until its deadline, and at most a
// minute.
DWORD wait_milliseconds(double seconds);

}  // namespace kirbalush
