// Job control on POSIX systems: the game waits for the foreground before it
// touches the terminal, and learns of a continue after a stop.
#pragma once

#include <optional>

namespace kirbalush::posix {

// Whether another job has the terminal's foreground (never when there is no
// job control at all). Safe in a signal handler.
bool in_background();

// Returns once the game's group has the terminal (or nobody has: no job
// control), stopped meanwhile as a program that touches the terminal from
// the background is.
void wait_for_foreground();

// Notes that the game runs again after a stop; for the signal handlers.
void note_continued();

// Whether the game was continued after a stop since the last take_resume().
bool continued();

// After a stop and a continue: once the game runs in the foreground, with
// its input mode set again (posix_record.h), whether the terminal was given
// back before the stop. A game continued in the
// background (`bg`) stops again here, as a program does that touches the
// terminal from the background, until it is brought to the foreground.
std::optional<bool> take_resume();

}  // namespace kirbalush::posix
