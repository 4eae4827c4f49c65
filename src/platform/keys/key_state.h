// Key events to the answer of "is this key held down right now?".
#pragma once

#include <array>
#include <cstddef>

#include "keys/input_event.h"

namespace kirbalush {

// For sources that report releases: a key is held from its press (or repeat)
// to its release. Losing focus lets go of everything, because terminals do
// not reliably send the releases of keys held while the focus moves away.
class ReleasingKeys {
public:
    // With count_taps, a key that went down and up again between two tests
    // still counts once, for hosts that send the release right after the press.
    explicit ReleasingKeys(bool count_taps = false) : count_taps_(count_taps) {}

    void apply(const InputEvent& event);
    // Answers for one test of the key; consumes a counted tap.
    bool test(Key key);
    bool down(Key key) const { return down_[key_index(key)]; }
    bool any_held() const;
    void release_all();

private:
    bool count_taps_;
    std::array<bool, kKeyCount> down_{};
    std::array<bool, kKeyCount> tapped_{};
};

// For terminals that send only presses and auto-repeats, never releases.
// A key is held at a test when a byte of it arrived since the previous test
// of that key (a tap acts in exactly one tick), or when it is auto-repeating
// and its last repeat is recent enough that the next one is still due (a held
// key acts in every tick, even when repeats come slower than ticks).
// Times are seconds on a monotonic clock.
class RepeatingKeys {
public:
    void apply(const InputEvent& event, double now);
    bool test(Key key, double now);
    void release_all();

private:
    struct Track {
        bool fresh = false;
        int events_in_burst = 0;
        double last_event = 0;
        double first_gap = 0;  // press to first repeat: the auto-repeat delay
        double last_gap = 0;   // between the last two repeats
        // The shortest between two repeats: the repeat interval. A busy system
        // delivers a repeat late, never early.
        double shortest_gap = 0;
    };
    bool repeating(const Track& track, double now) const;

    std::array<Track, kKeyCount> tracks_{};
};

}  // namespace kirbalush
