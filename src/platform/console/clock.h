// The clock the platform reads: the game's time, when input arrived, how
// long to wait for it.
#pragma once

namespace kirbalush {

class Clock {
public:
    Clock() = default;
    Clock(const Clock&) = delete;
    Clock& operator=(const Clock&) = delete;
    Clock(Clock&&) = delete;
    Clock& operator=(Clock&&) = delete;
    virtual ~Clock() = default;

    // Seconds on a clock that never jumps. The wall clock would do for
    // nothing here: only differences of two readings are used, and setting
    // the wall clock (an NTP step, a laptop waking up) would stretch or end
    // the trap's cool-down.
    virtual double monotonic_seconds() = 0;
};

class SystemClock final : public Clock {
public:
    double monotonic_seconds() override;
};

}  // namespace kirbalush
