// The platform over a console: what it writes, when it switches modes, and
// how it waits, on a fake console and clock.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/console_platform.h"
#include "console/escapes.h"
#include "fake_console.h"
#include "input_events.h"
#include "terminal/protocol.h"

namespace kirbalush::testing {
namespace {

using LineRead = Console::LineRead;

std::string write(std::initializer_list<std::string_view> parts) {
    return "write:" + cat(parts);
}

// Asked on the player's own screen before the introduction, with the cursor
// saved for the terminals that take the query for a restore of it.
const std::string kStartQuestion = cat({kSaveCursor, kQueryFlags, kRequestAttributes});
const std::string kQuestion = cat({kQueryFlags, kRequestAttributes});
const std::string kBarrier = cat({kPopFlags, kFocusReportsOff, kRequestAttributes});

struct Rig {
    // A terminal that can be asked, or a console that reports releases
    // itself; `adjust` changes what the console can do before the platform
    // looks.
    explicit Rig(bool reports_releases = false, void (*adjust)(Console::Abilities&) = nullptr) {
        auto owned_clock = std::make_unique<FakeClock>();
        clock = owned_clock.get();
        auto owned_console = std::make_unique<FakeConsole>(*clock, reports_releases);
        console = owned_console.get();
        if (adjust != nullptr) {
            adjust(console->can);
        }
        platform =
            std::make_unique<ConsolePlatform>(std::move(owned_console), std::move(owned_clock));
    }

    // Answers the first prompt, the terminal having said that no program
    // left flags on.
    void introduce() {
        console->arrive(0.01, {flags_reply(0), kAttributes});
        ASSERT_TRUE(platform->prompt("start"));
    }

    // Answers the first prompt in a terminal that speaks the keyboard
    // protocol, or in one that does not, and begins play.
    void start(bool releases) {
        if (releases) {
            introduce();
            console->arrive(0.01, {flags_reply(0), kAttributes});
            console->arrive(0.02, {flags_reply(15), kAttributes});
        } else {
            console->arrive(0.01, {kAttributes});
            ASSERT_TRUE(platform->prompt("start"));
            console->arrive(0.01, {kAttributes});
        }
        platform->begin(Phase::Play);
        console->calls.clear();
        console->switches.clear();
    }

    FakeClock* clock;
    FakeConsole* console;
    std::unique_ptr<ConsolePlatform> platform;
};

void with_alternate_screen(Console::Abilities& can) {
    can.alternate_screen = true;
    can.hides_cursor = true;
}

TEST(ConsolePlatform, PrintsWithTheResetAndEndsTheSynchronizedUpdateInTheSameWrite) {
    Rig rig;
    rig.console->calls.clear();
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

TEST(ConsolePlatform, TheFirstPromptShowsInTheLineModeOnceTheTerminalSaidWhatWasLeftOn) {
    Rig rig;
    rig.console->arrive(0.01, {flags_reply(0), kAttributes});
    const double asked = rig.clock->monotonic;
    ASSERT_TRUE(rig.platform->prompt("Нажмите Enter"));
    const std::vector<std::string> expected = {
        // The answers come unechoed.
        "input:keys", write({kStartQuestion}), "input:line", write({"Нажмите Enter", kReset}),
        "line",
    };
    EXPECT_EQ(rig.console->actions(), expected);
    // Waited for the answers, and no longer.
    EXPECT_NEAR(rig.clock->monotonic - asked, 0.01, 1e-9);
}

TEST(ConsolePlatform, FlagsLeftOnGetAnEntryOfNoFlagsForThePromptsUnderPlaysOwn) {
    Rig rig;
    rig.console->arrive(0.01, {flags_reply(15), kAttributes});
    ASSERT_TRUE(rig.platform->prompt("start"));
    const std::vector<std::string> expected = {
        "input:keys", write({kStartQuestion}),  write({kPushNoFlags}),
        "input:line", write({"start", kReset}), "line",
    };
    EXPECT_EQ(rig.console->actions(), expected);
    EXPECT_TRUE(rig.console->switched_on().on(Switch::PromptEntry));

    // A stop gives it back with everything else; the resume pushes it again
    // before play's own flags, which lie above it.
    rig.console->arrive(0.01, {flags_reply(0), kAttributes});
    rig.console->arrive(0.02, {flags_reply(15), kAttributes});
    rig.platform->begin(Phase::Play);
    rig.console->calls.clear();
    rig.console->stop_and_continue(0, true);
    rig.platform->clear_screen();
    const std::vector<std::string> resumed = {
        "resume", write({kPushNoFlags}), write({kPushFlags, kFocusReportsOn}), write({kBeginSync}),
        "clear",
    };
    EXPECT_EQ(rig.console->actions(), resumed);
    EXPECT_TRUE(rig.console->switched_on().on(Switch::PromptEntry));
}

TEST(ConsolePlatform, AnEnterOrAnEndOfInputTypedBeforeTheAnswerAnswersTheFirstPrompt) {
    struct Case {
        const char* name;
        InputEvent typed;
        bool answered;
    };
    const Case cases[] = {
        {"Enter", kEnter, true},
        {"the end-of-input character", only(InputKind::EndOfInput), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.console->arrive(0.01, {c.typed});
        rig.console->arrive(0.02, {kAttributes});
        EXPECT_EQ(rig.platform->prompt("start"), c.answered);
        // Nothing echoed it, so the prompt's line is ended here, and no line
        // is read.
        const std::vector<std::string> expected = {
            "input:keys", write({kStartQuestion}), "input:line", write({"start", kReset}),
            "write:\n",
        };
        EXPECT_EQ(rig.console->actions(), expected);
    }
}

TEST(ConsolePlatform, AnEndOfInputAtAPromptsLineEndsTheLineTheCursorIsOn) {
    Rig rig;
    rig.console->arrive(0.01, {kAttributes});
    rig.console->lines = {LineRead::Ended};
    EXPECT_FALSE(rig.platform->prompt("start"));
    ASSERT_FALSE(rig.console->actions().empty());
    EXPECT_EQ(rig.console->actions().back(), "write:\n");
}

TEST(ConsolePlatform, TheFirstEnterSwitchesTheKeyModesOnAtOnceAndSettlesThemBeforePlay) {
    Rig rig;
    rig.introduce();
    rig.console->calls.clear();
    rig.console->arrive(0.01, {flags_reply(0), kAttributes});
    rig.console->arrive(0.02, {flags_reply(15), kAttributes});
    const double asked = rig.clock->monotonic;
    rig.platform->begin(Phase::Play);
    const std::vector<std::string> expected = {
        // Before anything is written: a key typed now must not be echoed.
        "input:keys",
        write({kQuestion}),
        write({kPushFlags, kQueryFlags, kRequestAttributes}),
        write({kFocusReportsOn}),
    };
    EXPECT_EQ(rig.console->actions(), expected);
    EXPECT_NEAR(rig.clock->monotonic - asked, 0.02, 1e-9);
}

TEST(ConsolePlatform, TellsTheExitPathsWhatEachSwitchTurnsOnAndOff) {
    using Switched = std::pair<std::string, TerminalState>;
    const auto state = [](InputMode input, bool flags, bool focus, bool reply) {
        TerminalState terminal;
        terminal.input = input;
        terminal.set(Switch::KeyboardFlags, flags);
        terminal.set(Switch::FocusReports, focus);
        terminal.answers_due = reply ? 1 : 0;
        return terminal;
    };
    Rig rig;
    const std::vector<Switched> asked = {
        {kStartQuestion, state(InputMode::Keys, false, false, true)}};
    EXPECT_EQ(rig.console->switches, asked);
    rig.console->switches.clear();
    rig.start(false);
    rig.platform->begin(Phase::EndScreen);
    rig.platform->prompt("end");
    const std::vector<Switched> at_end = {
        {std::string(kFocusReportsOff), state(InputMode::Keys, false, false, false)},
        {"", state(InputMode::Line, false, false, false)},
    };
    EXPECT_EQ(rig.console->switches, at_end);

    Rig releases;
    releases.introduce();
    releases.console->switches.clear();
    releases.console->arrive(0.01, {flags_reply(0), kAttributes});
    releases.console->arrive(0.02, {flags_reply(15), kAttributes});
    releases.platform->begin(Phase::Play);
    const std::vector<Switched> at_start = {
        {"", state(InputMode::Keys, false, false, false)},
        {kQuestion, state(InputMode::Keys, false, false, true)},
        {cat({kPushFlags, kQuestion}), state(InputMode::Keys, true, false, true)},
        {std::string(kFocusReportsOn), state(InputMode::Keys, true, true, false)},
    };
    EXPECT_EQ(releases.console->switches, at_start);
}

TEST(ConsolePlatform, KeysPressedWhileTheTerminalIsAskedReachTheFirstTick) {
    Rig rig;
    rig.introduce();
    rig.console->arrive(0.005, {press(Key::Up)});
    rig.console->arrive(0.01, {kAttributes});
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

TEST(ConsolePlatform, TheEndStandsOnTheMainScreenBeforeAnythingIsWaitedFor) {
    struct Case {
        const char* name;
        bool releases;
        std::string leave_play;  // what play's key modes switch off at the end
    };
    const Case cases[] = {
        {"release events: the flags popped on play's screen", true, kBarrier},
        {"auto-repeat", false, std::string(kFocusReportsOff)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(false, with_alternate_screen);
        rig.start(c.releases);
        rig.platform->clear_screen();
        rig.platform->print("frame 1\n");
        rig.platform->clear_screen();
        rig.platform->print("frame 2\n");
        rig.console->arrive(0.3, {kAttributes});
        rig.console->calls.clear();
        rig.platform->begin(Phase::EndScreen);
        ASSERT_TRUE(rig.platform->prompt("end"));
        const std::vector<std::string> expected = {
            write({c.leave_play}),
            // The cursor goes home first: where the terminal ignores the
            // switch, the last frame is printed over itself.
            write({kCursorHome, kLeaveAlternateScreen, kShowCursor}),
            write({"frame 2\n", kReset}),
            write({"end", kReset}),
            "input:line",
            "line",
        };
        EXPECT_EQ(rig.console->actions(), expected);
        // The whole picture was written before the first wait for input.
        const auto first_read =
            std::find_if(rig.console->calls.begin(), rig.console->calls.end(),
                         [](const std::string& call) { return call.rfind("read:", 0) == 0; });
        const auto prompt =
            std::find(rig.console->calls.begin(), rig.console->calls.end(), write({"end", kReset}));
        EXPECT_LT(prompt, first_read);
    }
}

TEST(ConsolePlatform, PlayIsDrawnOnTheAlternateScreenWithTheCursorHidden) {
    Rig rig(false, with_alternate_screen);
    rig.introduce();
    rig.console->switches.clear();
    rig.console->arrive(0.01, {kAttributes});
    rig.platform->begin(Phase::Play);
    // Entered before anything is asked or pushed: a terminal keeps the
    // keyboard flags of each screen apart.
    ASSERT_GE(rig.console->switches.size(), 2U);
    EXPECT_EQ(rig.console->switches[1].first, cat({kEnterAlternateScreen, kHideCursor}));
    EXPECT_TRUE(rig.console->switches[1].second.on(Switch::AlternateScreen));
    EXPECT_TRUE(rig.console->switches[1].second.on(Switch::CursorHidden));
    EXPECT_EQ(rig.console->switches[2].first, kQuestion);
    rig.platform->begin(Phase::EndScreen);
    rig.platform->prompt("end");
    EXPECT_FALSE(rig.console->switched_on().on(Switch::AlternateScreen));
    EXPECT_FALSE(rig.console->switched_on().on(Switch::CursorHidden));
}

TEST(ConsolePlatform, WithReleasesAnEnterBeforeOrWithTheBarriersAnswerAnswersTheEndPrompt) {
    struct Case {
        const char* name;
        std::vector<std::vector<InputEvent>> reads;
    };
    const Case cases[] = {
        {"before the answer", {{kEnter}, {kAttributes}}},
        {"after it, in one read", {{kAttributes, kEnter}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.start(true);
        rig.console->arrive(0.0, {press(Key::Q)});
        ASSERT_TRUE(rig.platform->is_held(Key::Q));
        for (const std::vector<InputEvent>& read : c.reads) {
            rig.console->arrive(0.01, read);
        }
        rig.platform->begin(Phase::EndScreen);
        ASSERT_TRUE(rig.platform->prompt("end"));
        // The player pressed Enter once: no line is read, and the Enter
        // gets the echo the line mode would have given it.
        const std::vector<std::string> expected = {
            write({kBarrier}),
            write({"end", kReset}),
            "input:line",
            "write:\n",
        };
        EXPECT_EQ(rig.console->actions(), expected);
    }
}

TEST(ConsolePlatform, TheEndPromptsLineIsReadOnceTheKeysHeldInPlayFallSilent) {
    struct Case {
        const char* name;
        bool releases;
        std::vector<InputEvent> after_barrier;
        double line_after;
    };
    const Case cases[] = {
        {"auto-repeat: quiet after the last q", false, {}, 0.5 + kQuietSeconds},
        // Q still down when the flags went: its auto-repeat now comes as
        // plain text, and only silence tells its release.
        {"release events, Q still down", true, {}, 0.5 + kQuietSeconds},
        {"release events, Q let go before the pop", true, {release(Key::Q)}, 0.01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.start(c.releases);
        rig.console->arrive(0.0, {press(Key::Q)});
        ASSERT_TRUE(rig.platform->is_held(Key::Q));
        const double shown = rig.clock->monotonic;
        if (c.releases) {
            std::vector<InputEvent> answer = c.after_barrier;
            answer.push_back(kAttributes);
            rig.console->arrive(0.01, answer);
        }
        if (c.line_after > 0.1) {
            rig.console->arrive(0.5, {typed(Key::Q)});
        }
        rig.platform->begin(Phase::EndScreen);
        ASSERT_TRUE(rig.platform->prompt("end"));
        EXPECT_EQ(rig.console->actions().back(), "line");
        EXPECT_NEAR(rig.clock->monotonic - shown, c.line_after, 1e-9);
    }
}

TEST(ConsolePlatform, AnEndOfInputTypedAtTheEndPromptEndsItAtOnce) {
    Rig rig;
    rig.start(false);
    rig.console->arrive(0.0, {press(Key::Q)});
    ASSERT_TRUE(rig.platform->is_held(Key::Q));
    rig.console->arrive(0.2, {only(InputKind::EndOfInput)});
    const double shown = rig.clock->monotonic;
    rig.platform->begin(Phase::EndScreen);
    EXPECT_FALSE(rig.platform->prompt("end"));
    EXPECT_NEAR(rig.clock->monotonic - shown, 0.2, 1e-9);
    EXPECT_EQ(rig.console->actions().back(), "write:\n");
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
    rig.introduce();
    rig.console->input_ends = true;
    rig.platform->begin(Phase::Play);
    EXPECT_TRUE(rig.platform->is_held(Key::Q));
    rig.platform->begin(Phase::EndScreen);
    EXPECT_FALSE(rig.platform->prompt("end"));
}

TEST(ConsolePlatform, AfterAStopEverythingIsSetUpAgainBeforeAnythingIsDrawn) {
    Rig rig(false, with_alternate_screen);
    rig.start(true);
    rig.console->stop_and_continue(0, true);
    rig.platform->clear_screen();
    const std::vector<std::string> expected = {
        "resume",
        write({kEnterAlternateScreen, kHideCursor}),
        write({kPushFlags, kFocusReportsOn}),
        write({kBeginSync}),
        "clear",
    };
    EXPECT_EQ(rig.console->actions(), expected);
    // The stop gave everything back, so everything is switched on anew.
    TerminalState all_on;
    all_on.input = InputMode::Keys;
    all_on.set(Switch::KeyboardFlags);
    all_on.set(Switch::FocusReports);
    all_on.set(Switch::AlternateScreen);
    all_on.set(Switch::CursorHidden);
    EXPECT_EQ(rig.console->switched_on(), all_on);
}

TEST(ConsolePlatform, AStopBetweenTheClearAndItsFrameClearsAgainForIt) {
    Rig rig;
    rig.start(false);
    rig.platform->clear_screen();
    rig.console->calls.clear();
    rig.console->stop_and_continue(0, true);
    rig.platform->print("frame\n");
    const std::vector<std::string> expected = {
        "resume",
        write({kFocusReportsOn}),
        write({kBeginSync}),
        "clear",
        write({"frame\n", kReset, kEndSync}),
    };
    EXPECT_EQ(rig.console->actions(), expected);
}

TEST(ConsolePlatform, AfterAStopAtTheEndPromptTheLastFrameShowsOnTheMainScreen) {
    Rig rig(false, with_alternate_screen);
    rig.start(false);
    rig.platform->clear_screen();
    rig.platform->print("frame 1\n");
    rig.console->calls.clear();
    // Stopped after the last frame: the stop left play's screen with
    // everything else, and the end does not enter it again.
    rig.console->stop_and_continue(0, true);
    rig.platform->begin(Phase::EndScreen);
    ASSERT_TRUE(rig.platform->prompt("end"));
    const std::vector<std::string> expected = {
        "resume",
        write({kFocusReportsOff}),
        write({"frame 1\n", kReset}),
        write({"end", kReset}),
        "input:line",
        "line",
    };
    EXPECT_EQ(rig.console->actions(), expected);
}

TEST(ConsolePlatform, AStopDuringTheEndPromptsWaitEndsItAndTheLineIsReadThen) {
    struct Case {
        const char* name;
        bool releases;
    };
    for (const Case c : {Case{"behind the barrier", true}, Case{"waiting for quiet", false}}) {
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

TEST(ConsolePlatform, AStopWhileAPromptsLineIsReadIsTakenInBeforeTheLineIsReadOn) {
    Rig rig;
    rig.console->arrive(0.01, {flags_reply(15), kAttributes});
    rig.console->stop_and_continue(0.5, true);
    ASSERT_TRUE(rig.platform->prompt("start"));
    const std::vector<std::string> expected = {
        "input:keys",
        write({kStartQuestion}),
        write({kPushNoFlags}),
        "input:line",
        write({"start", kReset}),
        "line",
        "resume",
        // The stop popped the prompts' entry with everything else.
        write({kPushNoFlags}),
        "line",
    };
    EXPECT_EQ(rig.console->actions(), expected);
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
        "input:line", write({"start", kReset}), "line",
        "input:keys", write({"end", kReset}),   "input:line",
        "line",
    };
    EXPECT_EQ(rig.console->actions(), expected);
}

TEST(ConsolePlatform, ATerminalThatCannotBeWrittenToIsAskedNothingAndPlaysOnAutoRepeat) {
    Rig rig(false, [](Console::Abilities& can) { can = Console::Abilities{}; });
    ASSERT_TRUE(rig.platform->prompt("start"));
    rig.platform->begin(Phase::Play);
    rig.console->arrive(0.01, {press(Key::Up)});
    rig.platform->sleep_for(0.1);
    EXPECT_TRUE(rig.platform->is_held(Key::Up));
    rig.platform->begin(Phase::EndScreen);
    ASSERT_TRUE(rig.platform->prompt("end"));
    // Nothing switched on through a way the game could not switch it off.
    for (const auto& [bytes, state] : rig.console->switches) {
        EXPECT_EQ(bytes, "");
        EXPECT_EQ(state, TerminalState{state.input});
    }
}

}  // namespace
}  // namespace kirbalush::testing
