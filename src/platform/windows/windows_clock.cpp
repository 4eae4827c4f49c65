// The system's clock on Windows, in seconds.
#include <chrono>

#include "console/clock.h"

namespace kirbalush {

double SystemClock::monotonic_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace kirbalush
