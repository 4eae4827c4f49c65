// Dropping the terminal's answers on the way out, so they do not end up in
// the shell's input.
#pragma once

#include <cstdint>

namespace kirbalush::posix {

// Reads and drops input on `input_fd` until `answers` device attributes
// answers (ESC [ ? ... c) are in, each of which ends everything the terminal
// sent before it took the request, or until `deadline` (nanoseconds on
// CLOCK_MONOTONIC). Safe in a signal handler.
void discard_replies(int input_fd, int answers, std::int64_t deadline);

}  // namespace kirbalush::posix
