// Key events to held-down states, with explicit times.
#include <gtest/gtest.h>

#include <vector>

#include "keys/key_state.h"

namespace kirbalush {
namespace {

// Feeds made-up events to two trackers of held keys and checks what test() answers. ReleasingKeys
// gets presses, repeats and releases without times, so only their order counts. RepeatingKeys gets
// no repeats or releases, only presses and a focus loss, each with a time, and has to tell a held
// key from a tapped one by how the presses are spaced. Timeline merges lists of press times with
// fixed game ticks for it. No clock is read, so the speed of the machine does not matter.
constexpr InputEvent kUpPress{InputKind::Press, Key::Up};
constexpr InputEvent kUpRepeat{InputKind::Repeat, Key::Up};
constexpr InputEvent kUpRelease{InputKind::Release, Key::Up};
constexpr InputEvent kSpacePress{InputKind::Press, Key::Space};
constexpr InputEvent kFocusOut{InputKind::FocusOut};

TEST(ReleasingKeys, HoldsAKeyFromItsPressToItsRelease) {
    ReleasingKeys keys;
    EXPECT_FALSE(keys.test(Key::Up));
    keys.apply(kUpPress);
    EXPECT_TRUE(keys.test(Key::Up));
    EXPECT_TRUE(keys.test(Key::Up));
    EXPECT_FALSE(keys.test(Key::Down));
    keys.apply(kUpRepeat);
    EXPECT_TRUE(keys.test(Key::Up));
    EXPECT_TRUE(keys.any_held());
    keys.apply(kUpRelease);
    EXPECT_FALSE(keys.test(Key::Up));
    EXPECT_FALSE(keys.any_held());
}

TEST(ReleasingKeys, IgnoresAReleaseOfAKeyNotHeldAndLetsGoOfAllOnFocusLoss) {
    ReleasingKeys keys;
    keys.apply({InputKind::Release, Key::Q});
    EXPECT_FALSE(keys.test(Key::Q));
    keys.apply(kUpPress);
    keys.apply(kSpacePress);
    keys.apply(kFocusOut);
    EXPECT_FALSE(keys.test(Key::Up));
    EXPECT_FALSE(keys.test(Key::Space));
    // Replies and focus-in change nothing.
    keys.apply(kUpPress);
    keys.apply({InputKind::FocusIn});
    keys.apply({InputKind::DeviceAttributes});
    EXPECT_TRUE(keys.test(Key::Up));
}

TEST(ReleasingKeys, APressAndReleaseBetweenTwoTestsIsSeenOnlyWhenTapsCount) {
    for (const bool count_taps : {false, true}) {
        SCOPED_TRACE(count_taps ? "taps count" : "pure state");
        ReleasingKeys keys(count_taps);
        keys.apply(kUpPress);
        keys.apply(kUpRelease);
        // The key is up again by now, so only a tracker that counts taps answers true. That answer
        // uses the tap up, which is why the next test is false in both modes.
        EXPECT_EQ(keys.test(Key::Up), count_taps);
        EXPECT_FALSE(keys.test(Key::Up));
    }
}

// Test times of a game loop: one test of each key every 0.105 s.
constexpr double kTick = 0.105;

// Plays press times against ticks at 0.05, 0.155, 0.26 and so on. The tracker and next_test carry
// over between runs while the event list is read from its start, so each test takes a fresh
// Timeline.
struct Timeline {
    RepeatingKeys keys;
    double next_test = 0.05;

    // Delivers the events, each at its time, and tests Up at every tick
    // until the given time; returns the answers.
    std::vector<bool> run(const std::vector<double>& event_times, double until) {
        std::vector<bool> answers;
        std::size_t next_event = 0;
        while (next_test < until) {
            // An event due exactly at a tick is delivered before that tick's test. Times must
            // ascend, since a late one in front holds back those behind it.
            while (next_event < event_times.size() && event_times[next_event] <= next_test) {
                keys.apply(kUpPress, event_times[next_event]);
                ++next_event;
            }
            answers.push_back(keys.test(Key::Up, next_test));
            next_test += kTick;
        }
        return answers;
    }
};

// Press times of a key held from 0: the first press, one at delay, then one every interval, all
// before released. hold(0.5, 0.03, 1.0) gives 0, 0.5, 0.53 and so on up to about 0.98.
std::vector<double> hold(double delay, double interval, double released) {
    std::vector<double> times{0.0};
    for (double t = delay; t < released; t += interval) {
        times.push_back(t);
    }
    return times;
}

int count(const std::vector<bool>& answers) {
    int held = 0;
    for (const bool answer : answers) {
        held += answer ? 1 : 0;
    }
    return held;
}

TEST(RepeatingKeys, ATapActsInExactlyOneTick) {
    for (const double at : {0.0, 0.04, 0.1, 0.2}) {
        SCOPED_TRACE(at);
        Timeline timeline;
        EXPECT_EQ(count(timeline.run({at}, 2.0)), 1);
    }
}

TEST(RepeatingKeys, SeveralTapsInOneTickStillActOnce) {
    Timeline timeline;
    EXPECT_EQ(count(timeline.run({0.0, 0.01, 0.02}, 1.0)), 1);
}

TEST(RepeatingKeys, SteadyTapsActOncePerTap) {
    Timeline timeline;
    EXPECT_EQ(count(timeline.run({0.0, 0.3, 0.6, 0.9}, 2.0)), 4);
}

TEST(RepeatingKeys, AHeldKeyActsInEveryTickOnceAutoRepeatRunsAndStopsWithinATickOfRelease) {
    struct Case {
        const char* name;
        double delay;
        double interval;
    };
    const Case cases[] = {
        {"X11 defaults", 0.66, 0.04},
        {"GNOME defaults", 0.5, 0.03},
        {"Linux console", 0.25, 0.033},
        // Slower than the ticks: the window bridges the gaps between repeats.
        {"slow repeat", 0.6, 0.15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Timeline timeline;
        const double released = 3.0;
        const std::vector<bool> answers = timeline.run(hold(c.delay, c.interval, released), 4.0);
        // From the second repeat on, every tick acts until the release.
        const double steady_from = c.delay + 2 * c.interval;
        for (std::size_t i = 0; i < answers.size(); ++i) {
            const double at = 0.05 + static_cast<double>(i) * kTick;
            if (at > steady_from && at < released) {
                EXPECT_TRUE(answers[i]) << "tick at " << at;
            }
            // Without a release event the tracker can only notice that presses have stopped, so it
            // is given some grace: one tick for the X11 numbers, as 1.5 * 0.04 is below 0.105, but
            // 0.225 s for the slow repeat.
            if (at > released + std::max(kTick, 1.5 * c.interval)) {
                EXPECT_FALSE(answers[i]) << "tick at " << at;
            }
        }
        EXPECT_TRUE(answers.front());
    }
}

TEST(RepeatingKeys, ARepeatThatCameLateDoesNotKeepTheKeyHeldAfterTheRelease) {
    // GNOME's auto-repeat, with its last repeat delivered 0.17 s late, as a busy
    // browser's terminal does; the key is released right after it.
    std::vector<double> events = hold(0.5, 0.03, 1.0);
    const double last = events.back() + 0.17;
    events.push_back(last);
    Timeline timeline;
    const std::vector<bool> answers = timeline.run(events, 2.0);
    for (std::size_t i = 0; i < answers.size(); ++i) {
        const double at = 0.05 + static_cast<double>(i) * kTick;
        // The last press comes at about 1.15, so the tick at 1.205 may still act but the one at
        // 1.31 must not. The long gap before that press must not widen the window.
        if (at > last + kTick) {
            EXPECT_FALSE(answers[i]) << "tick at " << at;
        }
    }
}

TEST(RepeatingKeys, AnotherKeyEndsTheRepetitionAndFocusLossLetsGo) {
    RepeatingKeys keys;
    for (const double t : hold(0.5, 0.03, 1.0)) {
        keys.apply(kUpPress, t);
    }
    EXPECT_TRUE(keys.test(Key::Up, 1.0));
    EXPECT_TRUE(keys.test(Key::Up, 1.01));  // still within the repeat window
    keys.apply(kSpacePress, 1.01);
    EXPECT_FALSE(keys.test(Key::Up, 1.02));
    EXPECT_TRUE(keys.test(Key::Space, 1.02));

    // No test falls between this press and the focus loss, so the loss must also drop a tap that
    // is still waiting to be answered.
    keys.apply(kUpPress, 1.1);
    keys.apply(kFocusOut, 1.11);
    EXPECT_FALSE(keys.test(Key::Up, 1.12));
}

}  // namespace
}  // namespace kirbalush
