// The system's clock, in seconds.
#include "console/clock.h"

#include <chrono>

namespace kirbalush {

double SystemClock::monotonic_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace kirbalush
