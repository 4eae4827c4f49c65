// The key-mode negotiation on a clock the test moves, as its tests drive it.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "input_events.h"
#include "terminal/key_modes.h"
#include "terminal/protocol.h"

namespace kirbalush::testing {

using State = KeyModes::State;

inline const std::string kProbe = cat({kQueryFlags, kRequestAttributes});
inline const std::string kConfirm = cat({kPushFlags, kQueryFlags, kRequestAttributes});
inline const std::string kLeaveWithBarrier = cat({kPopFlags, kFocusReportsOff, kRequestAttributes});

// A negotiation on a clock the test moves, with everything it wrote.
struct Negotiation {
    explicit Negotiation(KeyModes::Source source = KeyModes::Source::Terminal) : modes(source) {}

    KeyModes modes;
    double now = 100.0;
    std::string written;

    std::string begin() {
        modes.begin(now);
        return take();
    }
    // Events arriving `after` seconds from the last step; returns what the
    // negotiation wrote in answer.
    std::string at(double after, std::initializer_list<InputEvent> events = {}) {
        return at(after, std::vector<InputEvent>(events));
    }
    std::string at(double after, const std::vector<InputEvent>& events) {
        now += after;
        for (const InputEvent& event : events) {
            modes.feed(event, now);
        }
        modes.advance(now);
        return take();
    }
    std::string end_play() {
        modes.end_play(now);
        return take();
    }
    std::string take() {
        const KeyModes::Said said = modes.take_output();
        // Every request written is counted, so its answer goes to whoever
        // asked first.
        int requests = 0;
        for (auto at = said.bytes.find(kRequestAttributes); at != std::string::npos;
             at = said.bytes.find(kRequestAttributes, at + 1)) {
            ++requests;
        }
        EXPECT_EQ(said.requests, requests);
        written += said.bytes;
        return said.bytes;
    }
    bool on(Switch which) const { return (modes.switched() & TerminalState::bit(which)) != 0; }
    // Nothing switched on, and no answer awaited.
    bool nothing_on() const { return modes.switched() == 0 && modes.answers_awaited() == 0; }
    // The usual start in a terminal with confirmed release events.
    void play_with_releases() {
        begin();
        at(0.01, {flags_reply(0), kAttributes});
        at(0.01, {flags_reply(15), kAttributes});
    }
    void play_with_repeats() {
        begin();
        at(0.01, {kAttributes});
    }
};

}  // namespace kirbalush::testing
