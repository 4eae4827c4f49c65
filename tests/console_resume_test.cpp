// The platform after a stop and continue: where it resumes, and what it
// sets up again before anything is drawn or read.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "console_rig.h"

namespace kirbalush::testing {
namespace {

TEST(Resume, AfterAStopEverythingIsSetUpAgainBeforeAnythingIsDrawn) {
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

TEST(Resume, AStopBetweenTheClearAndItsFrameClearsAgainForIt) {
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

TEST(Resume, AfterAStopAtTheEndPromptTheLastFrameShowsOnTheMainScreen) {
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

TEST(Resume, AStopDuringTheEndPromptsWaitEndsItAndTheLineIsReadThen) {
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

TEST(Resume, AStopWhileAPromptsLineIsReadIsTakenInBeforeTheLineIsReadOn) {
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

// A stop can come between two calls of the platform, from outside: each
// call takes it in before it uses the console (the fake fails a use
// between a continue and the resume).
TEST(Resume, AStopBetweenTwoCallsIsTakenInBeforeTheNextUsesTheConsole) {
    struct Case {
        const char* name;
        void (*before)(Rig& rig);
        void (*call)(Rig& rig);
    };
    const Case cases[] = {
        {"the keys of a tick", [](Rig& rig) { rig.start(false); },
         [](Rig& rig) { rig.platform->is_held(Key::Up); }},
        {"a sleep", [](Rig& rig) { rig.start(false); },
         [](Rig& rig) { rig.platform->sleep_for(0.1); }},
        {"play's beginning",
         [](Rig& rig) {
             rig.console->arrive(0.01, {kAttributes});
             ASSERT_TRUE(rig.platform->prompt("start"));
             rig.console->arrive(0.01, {kAttributes});
         },
         [](Rig& rig) { rig.platform->begin(Phase::Play); }},
        {"the end prompt",
         [](Rig& rig) {
             rig.start(false);
             rig.platform->begin(Phase::EndScreen);
         },
         [](Rig& rig) { ASSERT_TRUE(rig.platform->prompt("end")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        c.before(rig);
        rig.console->calls.clear();
        rig.console->stop_and_continue(0, true);
        c.call(rig);
        ASSERT_FALSE(rig.console->actions().empty());
        EXPECT_EQ(rig.console->actions().front(), "resume");
    }
}

}  // namespace
}  // namespace kirbalush::testing
