// Output to the terminal on POSIX systems.
//
// Contract: every byte reaches the descriptor, or none once it has failed for
// good (a terminal that is gone takes nothing more, and that is not an error
// the game could do anything about). A write interrupted by a signal goes on;
// a descriptor some earlier program left non-blocking is waited on, not
// given up. Async-signal-safe, so the signal handlers use it too.
#pragma once

#include <cstddef>
#include <string_view>

namespace kirbalush::posix {

void write_all(int fd, const char* data, std::size_t size);

inline void write_all(int fd, std::string_view bytes) {
    write_all(fd, bytes.data(), bytes.size());
}

}  // namespace kirbalush::posix
