// The platform over a console: what it writes, when it switches modes, and
// how it waits, on a fake console and clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "console/console_platform.h"
#include "console/escapes.h"
#include "fake_console.h"
#include "input_events.h"
#include "terminal/protocol.h"

namespace kirbalush::testing {
namespace {

std::string write(std::initializer_list<std::string_view> parts) {
    return "write:" + cat(parts);
}

// The end prompt of a terminal with the keyboard protocol, answered by an
// Enter that was already waiting when the flags were popped: no line is read,
// and the Enter gets the echo the line mode would have given it.
std::vector<std::string> end_prompt_answered_by_a_waiting_enter() {
    return {
        write({"end", kReset}),
        write({kPopFlags, kFocusReportsOff, kRequestAttributes}),
        "leave",
        "write:\n",
    };
}

struct Rig {
    explicit Rig(bool reports_releases = false) {
        auto owned_clock = std::make_unique<FakeClock>();
        clock = owned_clock.get();
        auto owned_console = std::make_unique<FakeConsole>(*clock, reports_releases);
        console = owned_console.get();
        platform =
            std::make_unique<ConsolePlatform>(std::move(owned_console), std::move(owned_clock));
    }

    // Answers the first prompt in a terminal that speaks the keyboard
    // protocol, or in one that does not.
    void start(bool releases) {
        if (releases) {
            console->arrive(0.01, {flags_reply(0), kAttributes});
            console->arrive(0.02, {flags_reply(15), kAttributes});
        } else {
            console->arrive(0.01, {kAttributes});
        }
        ASSERT_TRUE(platform->prompt("start"));
        platform->begin(Phase::Play);
        console->calls.clear();
    }

    FakeClock* clock;
    FakeConsole* console;
    std::unique_ptr<ConsolePlatform> platform;
};

TEST(ConsolePlatform, PrintsWithTheResetAndEndsTheSynchronizedUpdateInTheSameWrite) {
    Rig rig;
    rig.platform->print("Очки: 1\n");
    rig.platform->clear_screen();
    rig.platform->print("frame\n");
    rig.platform->print("line\n");
    const std::vector<std::string> expected = {
        write({"Очки: 1\n", kReset}),         write({kBeginSync}),       "clear",
        write({"frame\n", kReset, kEndSync}), write({"line\n", kReset}),
    };
    EXPECT_EQ(rig.console->actions(), expected);
}

TEST(ConsolePlatform, TheFirstEnterSwitchesTheKeyModesOnAtOnceAndSettlesThemBeforePlay) {
    Rig rig;
    rig.console->arrive(0.01, {flags_reply(0), kAttributes});
    rig.console->arrive(0.02, {flags_reply(15), kAttributes});
    const double asked = rig.clock->monotonic;
    ASSERT_TRUE(rig.platform->prompt("Нажмите Enter"));
    rig.platform->begin(Phase::Play);
    const std::vector<std::string> expected = {
        write({"Нажмите Enter", kReset}),
        "line",
        // Before anything is written: a key typed now must not be echoed.
        "enter",
        write({kQueryFlags, kRequestAttributes}),
        write({kPushFlags, kQueryFlags, kRequestAttributes}),
        write({kFocusReportsOn}),
    };
    EXPECT_EQ(rig.console->actions(), expected);
    // Waited for the answers, and no longer.
    EXPECT_NEAR(rig.clock->monotonic - asked, 0.02, 1e-9);
}

TEST(ConsolePlatform, TellsTheExitPathsWhatEachSwitchTurnsOnAndOff) {
    using Switch = std::pair<std::string, TerminalState>;
    Rig rig;
    rig.start(true);
    const std::vector<Switch> at_start = {
        {cat({kQueryFlags, kRequestAttributes}), {false, false, true}},
        {cat({kPushFlags, kQueryFlags, kRequestAttributes}), {true, false, true}},
        {std::string(kFocusReportsOn), {true, true, false}},
    };
    EXPECT_EQ(rig.console->switches, at_start);

    rig.console->switches.clear();
    rig.console->arrive(0.01, {kAttributes});
    rig.platform->begin(Phase::EndScreen);
    ASSERT_TRUE(rig.platform->prompt("end"));
    const std::vector<Switch> at_end = {
        {cat({kPopFlags, kFocusReportsOff, kRequestAttributes}), {false, false, true}},
        {"", {false, false, false}},  // the barrier's answer is in
    };
    EXPECT_EQ(rig.console->switches, at_end);
}

TEST(ConsolePlatform, KeysPressedWhileTheTerminalIsAskedReachTheFirstTick) {
    Rig rig;
    rig.console->arrive(0.005, {press(Key::Up)});
    rig.console->arrive(0.01, {kAttributes});
    ASSERT_TRUE(rig.platform->prompt("start"));
    rig.platform->begin(Phase::Play);
    EXPECT_TRUE(rig.platform->is_held(Key::Up));
    EXPECT_FALSE(rig.platform->is_held(Key::Up));
}

TEST(ConsolePlatform, ASleepReadsInputUntilItsEndAndNoLonger) {
    Rig rig;
    rig.start(true);
    rig.console->arrive(0.04, {press(Key::Left)});
    rig.console->arrive(0.07, {release(Key::Left), press(Key::Down)});
    const double before = rig.clock->monotonic;
    rig.platform->sleep_for(0.1);
    EXPECT_NEAR(rig.clock->monotonic - before, 0.1, 1e-9);
    EXPECT_TRUE(rig.platform->is_held(Key::Down));
    // The tap of Left during the sleep still acts once.
    EXPECT_TRUE(rig.platform->is_held(Key::Left));
    EXPECT_FALSE(rig.platform->is_held(Key::Left));
}

TEST(ConsolePlatform, WithReleasesTheEndPromptIsAnsweredByAnEnterPressedWhileQIsHeld) {
    Rig rig;
    rig.start(true);
    rig.console->arrive(0.0, {press(Key::Q)});
    ASSERT_TRUE(rig.platform->is_held(Key::Q));
    rig.console->arrive(0.3, {kEnter});
    rig.console->arrive(0.5, {release(Key::Q)});
    rig.console->arrive(0.51, {kAttributes});
    rig.platform->begin(Phase::EndScreen);
    ASSERT_TRUE(rig.platform->prompt("end"));
    EXPECT_EQ(rig.console->actions(), end_prompt_answered_by_a_waiting_enter());
}

TEST(ConsolePlatform, AnEnterThatArrivesWithOrBeforeTheBarriersAnswerAnswersTheEndPrompt) {
    struct Case {
        const char* name;
        bool apart;
    };
    for (const Case c : {Case{"before the answer", true}, Case{"after it, in one read", false}}) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.start(true);
        if (c.apart) {
            rig.console->arrive(0.01, {kEnter});
            rig.console->arrive(0.01, {kAttributes});
        } else {
            rig.console->arrive(0.01, {kAttributes, kEnter});
        }
        rig.platform->begin(Phase::EndScreen);
        ASSERT_TRUE(rig.platform->prompt("end"));
        // The player pressed Enter once.
        EXPECT_EQ(rig.console->actions(), end_prompt_answered_by_a_waiting_enter());
    }
}

TEST(ConsolePlatform, WithoutReleasesTheEndPromptReadsItsLineOnceAutoRepeatStops) {
    Rig rig;
    rig.start(false);
    rig.console->arrive(0.0, {press(Key::Q)});
    ASSERT_TRUE(rig.platform->is_held(Key::Q));
    rig.console->arrive(0.5, {press(Key::Q)});
    const double shown = rig.clock->monotonic;
    rig.platform->begin(Phase::EndScreen);
    ASSERT_TRUE(rig.platform->prompt("end"));
    const std::vector<std::string> expected = {
        write({"end", kReset}),
        write({kFocusReportsOff}),
        "leave",
        "line",
    };
    EXPECT_EQ(rig.console->actions(), expected);
    EXPECT_NEAR(rig.clock->monotonic - shown, 1.25, 1e-9);
}

TEST(ConsolePlatform, WhenInputEndsOnlyQIsHeldAndTheEndPromptGetsNoLine) {
    Rig rig;
    rig.start(false);
    rig.console->input_ends = true;
    EXPECT_FALSE(rig.platform->is_held(Key::Up));
    EXPECT_TRUE(rig.platform->is_held(Key::Q));
    rig.platform->begin(Phase::EndScreen);
    EXPECT_FALSE(rig.platform->prompt("end"));
}

TEST(ConsolePlatform, InputThatEndsWhileTheTerminalIsAskedEndsTheGameAtItsEndPrompt) {
    Rig rig;
    rig.console->input_ends = true;
    ASSERT_TRUE(rig.platform->prompt("start"));
    rig.platform->begin(Phase::Play);
    EXPECT_TRUE(rig.platform->is_held(Key::Q));
    rig.platform->begin(Phase::EndScreen);
    EXPECT_FALSE(rig.platform->prompt("end"));
}

TEST(ConsolePlatform, AfterAStopTheKeyModesAreSetUpAgainBeforeAnythingIsDrawn) {
    Rig rig;
    rig.start(true);
    rig.console->resume = true;
    rig.platform->clear_screen();
    const std::vector<std::string> expected = {
        "enter",
        write({kPushFlags, kFocusReportsOn}),
        write({kBeginSync}),
        "clear",
    };
    EXPECT_EQ(rig.console->actions(), expected);
    // The stop gave everything back, so everything is switched on anew.
    ASSERT_FALSE(rig.console->switches.empty());
    EXPECT_EQ(rig.console->switches.back().second, (TerminalState{true, true, false}));
}

TEST(ConsolePlatform, PlayIsDrawnOnTheAlternateScreenAndTheEndPromptEndsOnTheMainScreen) {
    Rig rig;
    rig.console->uses_alternate_screen = true;
    rig.start(false);
    rig.platform->clear_screen();
    rig.platform->print("frame 1\n");
    rig.platform->clear_screen();
    rig.platform->print("frame 2\n");
    rig.platform->begin(Phase::EndScreen);
    ASSERT_TRUE(rig.platform->prompt("end"));
    const std::vector<std::string> expected = {
        write({kBeginSync}),
        "clear",
        write({"frame 1\n", kReset, kEndSync}),
        write({kBeginSync}),
        "clear",
        write({"frame 2\n", kReset, kEndSync}),
        write({"end", kReset}),
        write({kFocusReportsOff}),
        "leave",
        write({kLeaveAlternateScreen}),
        write({"frame 2\n", kReset}),
        write({"end", kReset}),
        "line",
    };
    EXPECT_EQ(rig.console->actions(), expected);
    // Entered before anything is asked or pushed: a terminal keeps the
    // keyboard flags of each screen apart.
    ASSERT_FALSE(rig.console->switches.empty());
    EXPECT_EQ(rig.console->switches.front().first,
              cat({kEnterAlternateScreen, kQueryFlags, kRequestAttributes}));
    // The exit paths know when to leave the alternate screen.
    std::vector<bool> alternate;
    for (const auto& [bytes, state] : rig.console->switches) {
        alternate.push_back(state.alternate_screen);
    }
    EXPECT_EQ(alternate, (std::vector<bool>{true, true, true, false}));
}

TEST(ConsolePlatform, AfterAStopTheAlternateScreenIsEnteredAgainOnlyDuringPlay) {
    Rig rig;
    rig.console->uses_alternate_screen = true;
    rig.start(true);
    rig.platform->clear_screen();
    rig.platform->print("frame 1\n");
    rig.console->calls.clear();
    // The stop left the alternate screen with everything else.
    rig.console->resume = true;
    rig.platform->clear_screen();
    rig.platform->print("frame 2\n");
    rig.console->resume = true;
    rig.console->arrive(0.01, {kAttributes});
    rig.platform->begin(Phase::EndScreen);
    ASSERT_TRUE(rig.platform->prompt("end"));
    const std::vector<std::string> expected = {
        "enter",
        write({kEnterAlternateScreen, kPushFlags, kFocusReportsOn}),
        write({kBeginSync}),
        "clear",
        write({"frame 2\n", kReset, kEndSync}),
        // Stopped again before the end prompt: the main screen is there
        // already, and the prompt goes under the last frame on it at once.
        "enter",
        write({kPushFlags, kFocusReportsOn}),
        write({"frame 2\n", kReset}),
        write({"end", kReset}),
        write({kPopFlags, kFocusReportsOff, kRequestAttributes}),
        "leave",
        "line",
    };
    EXPECT_EQ(rig.console->actions(), expected);
}

TEST(ConsolePlatform, AStopDuringTheEndPromptsWaitEndsItAndTheLineIsReadThen) {
    struct Case {
        const char* name;
        bool releases;
    };
    for (const Case c : {Case{"waiting for Q's release", true}, Case{"waiting for quiet", false}}) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.start(c.releases);
        rig.console->arrive(0.0, {press(Key::Q)});
        ASSERT_TRUE(rig.platform->is_held(Key::Q));
        // Ctrl+Z, then fg: the stop gave the terminal back.
        rig.console->stop_and_continue(0.3, true);
        rig.platform->begin(Phase::EndScreen);
        ASSERT_TRUE(rig.platform->prompt("end"));
        ASSERT_FALSE(rig.console->actions().empty());
        EXPECT_EQ(rig.console->actions().back(), "line");
    }
}

TEST(ConsolePlatform, AConsoleThatReportsReleasesIsAskedNothing) {
    Rig rig(true);
    ASSERT_TRUE(rig.platform->prompt("start"));
    rig.platform->begin(Phase::Play);
    rig.console->arrive(0.01, {press(Key::Space)});
    rig.platform->sleep_for(0.1);
    EXPECT_TRUE(rig.platform->is_held(Key::Space));
    rig.console->arrive(0.2, {release(Key::Space)});
    rig.platform->begin(Phase::EndScreen);
    ASSERT_TRUE(rig.platform->prompt("end"));
    const std::vector<std::string> expected = {
        write({"start", kReset}), "line", "enter", write({"end", kReset}), "leave", "line",
    };
    EXPECT_EQ(rig.console->actions(), expected);
}

// mt19937 is the same everywhere, word for word; the mapping to a range must
// be too, or a seed would play another field under another standard library.
TEST(UniformInt, TakesEachWordOfTheGeneratorModuloTheSpan) {
    // The first words of mt19937 with its default seed, as the standard
    // gives them: 3499211612, 581869302, 3890346734, 3586334585, 545404204.
    std::mt19937 generator;
    const std::vector<int> expected = {2, 2, 4, 5, 4};
    std::vector<int> drawn;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        drawn.push_back(uniform_int(generator, 0, 9));
    }
    EXPECT_EQ(drawn, expected);
}

TEST(UniformInt, ReachesBothEndsOfARangeAndNothingBeyond) {
    struct Case {
        int low;
        int high;
    };
    const Case cases[] = {{-1, 1}, {1, 28}, {7, 7}};
    std::mt19937 generator(5);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.low) + ".." + std::to_string(c.high));
        std::vector<bool> seen(static_cast<std::size_t>(c.high - c.low + 1), false);
        for (int i = 0; i < 2000; ++i) {
            const int value = uniform_int(generator, c.low, c.high);
            ASSERT_GE(value, c.low);
            ASSERT_LE(value, c.high);
            seen[static_cast<std::size_t>(value - c.low)] = true;
        }
        EXPECT_EQ(std::count(seen.begin(), seen.end(), false), 0);
    }
}

}  // namespace
}  // namespace kirbalush::testing
