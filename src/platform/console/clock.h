// The two clocks the platform reads.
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

    // Wall-clock seconds since a fixed epoch: the game's time.
    virtual double wall_seconds() = 0;
    // Seconds on a clock that never jumps: when input arrived, how long to
    // wait for it.
    virtual double monotonic_seconds() = 0;
};

class SystemClock final : public Clock {
public:
    double wall_seconds() override;
    double monotonic_seconds() override;
};

}  // namespace kirbalush
