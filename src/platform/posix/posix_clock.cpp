// The one monotonic clock of the POSIX platform, which the game's clock reads too.
#include "posix/posix_clock.h"

#include <time.h>

#include "console/clock.h"

namespace kirbalush::posix {

std::int64_t monotonic_nanoseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

}  // namespace kirbalush::posix

namespace kirbalush {

double SystemClock::monotonic_seconds() {
    return posix::monotonic_seconds();
}

}  // namespace kirbalush
