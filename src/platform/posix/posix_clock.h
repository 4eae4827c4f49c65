// The one monotonic clock of the POSIX platform.
#pragma once

#include <cstdint>

namespace kirbalush::posix {

// Nanoseconds on CLOCK_MONOTONIC, which never jumps when the wall clock is
// set. Async-signal-safe: the restore reads it for its deadlines.
std::int64_t monotonic_nanoseconds();

inline double monotonic_seconds() {
    return static_cast<double>(monotonic_nanoseconds()) / 1e9;
}

}  // namespace kirbalush::posix
