// Loaded into the game ahead of the C library: a wall clock that is set
// while the game runs, as an NTP step or a laptop waking up sets it. One
// second after the process first reads a clock, the wall clock moves by
// KIRBALUSH_WALL_STEP seconds; every other clock goes on untouched.
#include <dlfcn.h>
#include <time.h>

#include <cstdlib>

namespace {

using ClockGettime = int (*)(clockid_t, timespec*);

ClockGettime real_clock_gettime() {
    static const auto real = reinterpret_cast<ClockGettime>(::dlsym(RTLD_NEXT, "clock_gettime"));
    return real;
}

bool is_wall_clock(clockid_t clock) {
    return clock == CLOCK_REALTIME
#ifdef CLOCK_REALTIME_COARSE
           || clock == CLOCK_REALTIME_COARSE
#endif
        ;
}

// Seconds since the first reading of any clock, on the monotonic clock.
double seconds_running() {
    timespec now{};
    real_clock_gettime()(CLOCK_MONOTONIC, &now);
    const double seconds =
        static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
    static const double first = seconds;
    return seconds - first;
}

}  // namespace

extern "C" int clock_gettime(clockid_t clock, timespec* time) {
    const double running = seconds_running();
    const int result = real_clock_gettime()(clock, time);
    if (result != 0 || !is_wall_clock(clock) || running < 1.0) {
        return result;
    }
    const char* step = std::getenv("KIRBALUSH_WALL_STEP");
    time->tv_sec += static_cast<time_t>(step != nullptr ? std::atol(step) : 0);
    return result;
}
