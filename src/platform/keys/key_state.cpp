// Key events to held-down states.
#include "keys/key_state.h"

#include <algorithm>

namespace kirbalush {

namespace {

// Auto-repeat runs at 2.5 to 50 events a second on the systems players use;
// a slower train of events is typing, not a held key.
constexpr double kSlowestRepeat = 0.5;
// Taps come at a steady pace; auto-repeat starts after a delay clearly longer
// than its interval. Requiring the gap to shrink keeps double taps from
// reading as a hold.
constexpr double kDelayToIntervalRatio = 1.5;
// How long past its last repeat a key still counts: the next repeat is due
// one interval later, so a little more than one interval bridges the gap. The
// interval is the shortest gap seen: one repeat that came late must not keep
// a released key walking.
constexpr double kRepeatWindow = 1.5;
// A pause longer than any auto-repeat delay starts a new burst.
constexpr double kLongestDelay = 2.0;

}  // namespace

void ReleasingKeys::apply(const InputEvent& event) {
    switch (event.kind) {
    case InputKind::Press:
    case InputKind::Repeat:
        down_[key_index(*event.key)] = true;
        if (event.kind == InputKind::Press) {
            tapped_[key_index(*event.key)] = count_taps_;
        }
        break;
    case InputKind::Release:
        // A release of a key that is not down (the Enter that started the
        // program, say) changes nothing.
        down_[key_index(*event.key)] = false;
        break;
    case InputKind::Typed:
        // No release will come: the key goes down and up at once, leaving
        // a key held down by the keyboard as it is.
        tapped_[key_index(*event.key)] = count_taps_;
        break;
    case InputKind::FocusOut:
        release_all();
        break;
    default:
        break;
    }
}

bool ReleasingKeys::test(Key key) {
    const std::size_t index = key_index(key);
    const bool held = down_[index] || tapped_[index];
    tapped_[index] = false;
    return held;
}

bool ReleasingKeys::any_held() const {
    for (const bool down : down_) {
        if (down) {
            return true;
        }
    }
    return false;
}

void ReleasingKeys::release_all() {
    down_.fill(false);
    tapped_.fill(false);
}

void RepeatingKeys::apply(const InputEvent& event, double now) {
    if (event.kind == InputKind::FocusOut) {
        release_all();
        return;
    }
    if (event.kind != InputKind::Press && event.kind != InputKind::Repeat &&
        event.kind != InputKind::Typed) {
        return;
    }
    const std::size_t index = key_index(*event.key);
    // Keyboards repeat only the key pressed last, so any other key's
    // repetition has stopped.
    for (std::size_t other = 0; other < kKeyCount; ++other) {
        if (other != index) {
            tracks_[other].events_in_burst = 0;
        }
    }
    Track& track = tracks_[index];
    const double gap = now - track.last_event;
    if (track.events_in_burst > 0 && gap <= kLongestDelay) {
        if (track.events_in_burst == 1) {
            track.first_gap = gap;
        } else {
            track.last_gap = gap;
            track.shortest_gap =
                track.events_in_burst == 2 ? gap : std::min(track.shortest_gap, gap);
        }
        ++track.events_in_burst;
    } else {
        track.events_in_burst = 1;
    }
    track.last_event = now;
    track.fresh = true;
}

bool RepeatingKeys::repeating(const Track& track, double now) const {
    return track.events_in_burst >= 3 && track.last_gap <= kSlowestRepeat &&
           track.last_gap * kDelayToIntervalRatio < track.first_gap &&
           now - track.last_event <= kRepeatWindow * track.shortest_gap;
}

bool RepeatingKeys::test(Key key, double now) {
    Track& track = tracks_[key_index(key)];
    const bool held = track.fresh || repeating(track, now);
    track.fresh = false;
    return held;
}

void RepeatingKeys::release_all() {
    tracks_.fill(Track{});
}

}  // namespace kirbalush
