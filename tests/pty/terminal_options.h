// How a pseudo-terminal test sets the game up: the terminal it runs in, the
// state a previous program left that terminal in, and how the shell starts it.
#pragma once

#include <termios.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "terminal_model.h"

namespace kirbalush::testing {

// A field to play as long as a test likes: no wall in row 10 or column 15,
// where the anteater starts, and one ant at (0, 0), where no escape line ever
// takes it, so the game ends only by Q.
inline constexpr std::uint32_t kLastingField = 200;

// How the shell starts the game: as its own job, from a script (`#!/bin/sh`,
// the game, `echo after`), or at the head of a pipeline (`kirbalush | cat`).
enum class Launch { Alone, Script, Pipeline };

struct TerminalOptions {
    TerminalKind kind = TerminalKind::Legacy;
    // The window's size in cells.
    int rows = 30;
    int columns = 80;
    // How long the terminal takes to answer a query.
    double reply_delay = 0;
    // How many bytes a second the terminal takes of the game's output, where
    // not 0: a serial line at 9600 baud takes 960, and a congested link
    // under ssh stops reading the pseudo-terminal while its own buffers are
    // full. The kernel's buffers between the game and the terminal fill as
    // they would.
    int bytes_per_second = 0;
    // The terminal stays on its one screen when asked for the alternate one.
    bool ignores_alternate_screen = false;
    Launch launch = Launch::Alone;
    // Put ahead of PATH, to stand in for commands such as clear.
    std::string path_first;
    // PATH itself, where not empty.
    std::string path;
    // TERM, or none at all.
    const char* term = "xterm-256color";
    // Standard input left non-blocking, as a previous program may leave it.
    bool nonblocking_input = false;
    // Standard output to a pipe the test reads, not to the terminal.
    bool output_to_pipe = false;
    // That pipe's capacity in bytes, where not 0 and the system can set it: a
    // small pipe the test stops reading fills within a few frames, as the
    // output to a stalled connection does.
    int output_pipe_capacity = 0;
    // After the game ends or stops, the shell reads what is left in the
    // terminal's input.
    bool read_leftover = false;
    // NAME=value entries added to the game's environment, over the shell's.
    std::vector<std::string> environment;
    // The modes a previous program left the terminal in (as `stty` would).
    void (*modes_left_by_before)(termios&) = nullptr;
    // Keyboard-protocol flags a previous program pushed and never popped.
    int flags_left_pushed = 0;
    // Started with `&`: the shell keeps the terminal, in its line editor's
    // modes, until `fg` gives it its own modes back and the game the
    // terminal.
    bool start_in_background = false;
    // Standard descriptors the game is started with closed (`kirbalush >&-`).
    std::vector<int> closed_descriptors;
    // Signals the game starts with ignored, as one started from a job in
    // the background of a shell without job control does (SIGINT, SIGQUIT).
    std::vector<int> ignored_signals;
    // The game in a session of its own: the terminal is its standard input
    // and output but not its controlling terminal.
    bool new_session = false;
    // Plays the tests' build of the game with chance seeded by this, a known
    // field; none plays the game as shipped, on a field of its own.
    std::optional<std::uint32_t> seed = kLastingField;
};

// What the shell does with the game's job, as after `bg`, `fg` or `kill %1`.
enum class Job { Background, Foreground, Kill };

}  // namespace kirbalush::testing
