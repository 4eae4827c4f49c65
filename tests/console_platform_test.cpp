// The platform over a console: the prompts, the key modes it switches and
// the waits, on a fake console and clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "console_rig.h"

namespace kirbalush::testing {
namespace {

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
    // Scripts the result of the line read. Where a test leaves this alone, the read succeeds and
    // prompt returns true.
    rig.console->lines = {LineRead::Ended};
    EXPECT_FALSE(rig.platform->prompt("start"));
    // Asserted first because back() on an empty vector is undefined.
    ASSERT_FALSE(rig.console->actions().empty());
    EXPECT_EQ(rig.console->actions().back(), "write:\n");
}

// The question goes out twice. The first answer, at 0.01, shows that the terminal knows the
// protocol, and only then are the flags pushed, with a new question in the same write. The answer
// at 0.02 confirms them, and focus reports follow without a further wait.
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
    // Arrives at 0.005, before the attributes at 0.01, so it is read by the wait for the answer
    // and has to be passed on to play. The terminal reports no releases here, and the press
    // answers one is_held call only.
    rig.console->arrive(0.005, {press(Key::Up)});
    rig.console->arrive(0.01, {kAttributes});
    rig.platform->begin(Phase::Play);
    EXPECT_TRUE(rig.platform->is_held(Key::Up));
    EXPECT_FALSE(rig.platform->is_held(Key::Up));
}

TEST(ConsolePlatform, ASleepReadsInputUntilItsEndAndNoLonger) {
    Rig rig;
    rig.start(true);
    // Two arrivals fall inside the sleep of 0.1 seconds, at 0.04 and 0.07. Neither may cut it
    // short, and neither may stretch it.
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
        // Q is pressed and taken in first, as when a player quits the game. No release is
        // scripted, yet the Enter settles the prompt without a wait for Q to fall silent.
        rig.console->arrive(0.0, {press(Key::Q)});
        ASSERT_TRUE(rig.platform->is_held(Key::Q));
        // Each inner list arrives as a read of its own. In the second case the Enter comes in the
        // same read as the answer, so what follows the answer in that read must not be dropped.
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
        // Seconds from the end of play to the line read. A line read while Q still repeats would
        // take in its letters.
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
            // The release is placed ahead of the attributes, as the terminal sends it before it
            // handles the pop.
            std::vector<InputEvent> answer = c.after_barrier;
            answer.push_back(kAttributes);
            rig.console->arrive(0.01, answer);
        }
        // Picks the two cases in which Q goes on repeating. The third expects its line at 0.01, so
        // no q is scripted for it.
        if (c.line_after > 0.1) {
            // The expected time counts from this q, so the wait must still be running when it
            // arrives and must start its quiet time afresh.
            rig.console->arrive(0.5, {typed(Key::Q)});
        }
        rig.platform->begin(Phase::EndScreen);
        ASSERT_TRUE(rig.platform->prompt("end"));
        EXPECT_EQ(rig.console->actions().back(), "line");
        EXPECT_NEAR(rig.clock->monotonic - shown, c.line_after, 1e-9);
    }
}

TEST(ConsolePlatform, AKeyTypedWhileTheEndWaitsBeginsALineTheGameReadsOnAndEchoes) {
    Rig rig;
    rig.start(false);
    rig.console->arrive(0.0, {typed(Key::Q)});
    ASSERT_TRUE(rig.platform->is_held(Key::Q));
    // The held Q's repeat is dropped; x is typed, and from it on every key
    // is the line's, the erase key and q too.
    rig.console->arrive(0.1, {typed(Key::Q)});
    rig.console->arrive(0.1, {text(U'x')});
    rig.console->arrive(0.1, {control(0x7f), typed(Key::Q)});
    rig.console->arrive(0.1, {kEnter});
    rig.platform->begin(Phase::EndScreen);
    rig.console->calls.clear();
    ASSERT_TRUE(rig.platform->prompt("end"));
    const std::vector<InputEvent> echoed = {text(U'x'), control(0x7f), typed(Key::Q)};
    EXPECT_EQ(rig.console->echoed, echoed);
    // The line mode never reads a line it could not erase in.
    const std::vector<std::string> expected = {
        write({"end", kReset}), "echo:1", "echo:2", "write:\n", "input:line",
    };
    EXPECT_EQ(rig.console->actions(), expected);
}

// Q was held, so the prompt is waiting for quiet when the end of input comes at 0.2. It returns at
// that moment, without the rest of the quiet time, and ends the prompt's line itself.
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

// With no input left, no key could end the game. Q reads as held so that a loop that quits on Q
// can finish, while Up stays released and nothing moves.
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
    // Set after the first prompt, so the input ends during the question that begin asks. No answer
    // is scripted: the end of input has to finish that wait too.
    rig.console->input_ends = true;
    rig.platform->begin(Phase::Play);
    EXPECT_TRUE(rig.platform->is_held(Key::Q));
    rig.platform->begin(Phase::EndScreen);
    EXPECT_FALSE(rig.platform->prompt("end"));
}

// Such a console needs neither the protocol nor focus reports. The log holds no question, no flags
// and no barrier, just the input modes, the two prompts and their lines.
TEST(ConsolePlatform, AConsoleThatReportsReleasesIsAskedNothing) {
    Rig rig(true);
    ASSERT_TRUE(rig.platform->prompt("start"));
    rig.platform->begin(Phase::Play);
    rig.console->arrive(0.01, {press(Key::Space)});
    rig.platform->sleep_for(0.1);
    EXPECT_TRUE(rig.platform->is_held(Key::Space));
    // The console itself reports the release, during the end phase, and the line is read without a
    // barrier being written.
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
    // Takes every ability back to its default. The lambda captures nothing, which lets it convert
    // to the plain function pointer that Rig expects.
    Rig rig(false, [](Console::Abilities& can) { can = Console::Abilities{}; });
    ASSERT_TRUE(rig.platform->prompt("start"));
    rig.platform->begin(Phase::Play);
    rig.console->arrive(0.01, {press(Key::Up)});
    rig.platform->sleep_for(0.1);
    // Still held about 0.09 seconds after the press, although no release was reported.
    EXPECT_TRUE(rig.platform->is_held(Key::Up));
    rig.platform->begin(Phase::EndScreen);
    ASSERT_TRUE(rig.platform->prompt("end"));
    // Nothing switched on through a way the game could not switch it off.
    for (const auto& [bytes, state] : rig.console->switches) {
        EXPECT_EQ(bytes, "");
        // Compared with a state built from the input mode alone, so a switch may change that mode
        // and nothing else.
        EXPECT_EQ(state, TerminalState{state.input});
    }
}

// The contract every caller keeps, and the fake holds it to: a phase out of
// order is a mistake in the caller.
TEST(ConsolePlatformDeathTest, ThePhasesComeInTheirOrderEachOnce) {
    EXPECT_DEBUG_DEATH(
        {
            Rig rig;
            rig.platform->begin(Phase::EndScreen);
        },
        "");
    EXPECT_DEBUG_DEATH(
        {
            Rig rig;
            rig.start(false);
            rig.platform->begin(Phase::Play);
        },
        "");
}

}  // namespace
}  // namespace kirbalush::testing
