// Play's screen over a console: the frames, the alternate screen, the end
// picture, and the pace of frames on a terminal slower than the game.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "console/frame_pace.h"
#include "console/window_notice.h"
#include "console_rig.h"

namespace kirbalush::testing {
namespace {

TEST(PlayScreen, PrintsWithTheResetAndEndsTheSynchronizedUpdateInTheSameWrite) {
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

TEST(PlayScreen, TheEndStandsOnTheMainScreenBeforeAnythingIsWaitedFor) {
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

TEST(PlayScreen, PlayIsDrawnOnTheAlternateScreenWithTheCursorHidden) {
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

// A frame as the game draws one: 20 rows of 30 cells, a colour in one of
// them, and the two status lines.
std::string full_frame() {
    std::string frame = "|" + std::string(28, '-') + "|\n";
    for (int row = 1; row < 19; ++row) {
        frame += row == 5 ? "|\x1b[31m^" + std::string(27, ' ') + "|\n"
                          : "|" + std::string(28, ' ') + "|\n";
    }
    frame += "|" + std::string(28, '-') + "|\n";
    return frame + "\x1b[37mОчки: 0\n\x1b[37mТаймер ловушки: 5 сек\n";
}

TEST(PlayScreen, AFrameTakesItsWidestLineAndItsLinesWithTheOneUnderIt) {
    EXPECT_EQ(size_needed(full_frame()), (WindowSize{30, 23}));
    // Colours take no cell; a Cyrillic letter takes one.
    EXPECT_EQ(size_needed("\x1b[31mab\n\x1b[37mЙй\n"), (WindowSize{2, 3}));
}

TEST(PlayScreen, AFrameInAWindowTooSmallForItGetsANoticeUnderItUntilItFits) {
    const std::string frame = full_frame();
    struct Case {
        const char* name;
        WindowSize window;
        std::string notice;
    };
    const Case cases[] = {
        {"a window of 80 x 30", {80, 30}, ""},
        {"just large enough", {30, 23}, ""},
        {"a column short",
         {29, 23},
         "Окно мало для поля: нужно не меньше 30 столбцов и 23 строк, а сейчас 29 × 23."},
        {"no line left under the frame",
         {30, 22},
         "Окно мало для поля: нужно не меньше 30 столбцов и 23 строк, а сейчас 30 × 22."},
        {"a split of 40 x 15",
         {40, 15},
         "Окно мало для поля: нужно не меньше 30 столбцов и 23 строк, а сейчас 40 × 15."},
    };
    Rig rig;
    rig.start(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig.console->window = c.window;
        rig.console->calls.clear();
        rig.platform->clear_screen();
        rig.platform->print(frame);
        // The frame itself stays as it is; a window that fits gets not a
        // byte more.
        EXPECT_EQ(rig.console->actions().back(), write({frame, kReset, c.notice, kEndSync}));
        // Texts are no frames.
        rig.platform->print("text\n");
        EXPECT_EQ(rig.console->actions().back(), write({"text\n", kReset}));
    }
}

// A terminal that answers, with the frames going to it: play on auto-repeat,
// settled.
struct PacedRig : Rig {
    PacedRig() : Rig(false, [](Console::Abilities& can) { can.frames_answered = true; }) {
        start(false);
    }
    void draw(const char* frame) {
        platform->clear_screen();
        platform->print(frame);
    }
};

TEST(FramePace, AFrameGoesOutOnlyOnceTheTerminalHasAnsweredForTheOneBefore) {
    PacedRig rig;
    rig.draw("frame 1\n");
    // Asked for behind the update's end, and recorded as due first.
    const std::vector<std::string> first = {
        write({kBeginSync}), "clear", write({"frame 1\n", kReset, kEndSync, kRequestAttributes})};
    EXPECT_EQ(rig.console->actions(), first);
    EXPECT_EQ(rig.console->switched_on().answers_due, 1);
    rig.console->calls.clear();
    // No answer yet: the next tick draws nothing, not even its clear.
    rig.platform->sleep_for(0.1);
    rig.draw("frame 2\n");
    EXPECT_TRUE(rig.console->actions().empty());
    // The answer comes: the tick after it draws.
    rig.console->arrive(0.05, {kAttributes});
    rig.platform->sleep_for(0.1);
    EXPECT_EQ(rig.console->switched_on().answers_due, 0);
    rig.draw("frame 3\n");
    ASSERT_FALSE(rig.console->actions().empty());
    EXPECT_EQ(rig.console->actions().back(),
              write({"frame 3\n", kReset, kEndSync, kRequestAttributes}));
}

TEST(FramePace, AnAnswerThatNeverComesIsTakenAsLostAndTheFramesGoOn) {
    PacedRig rig;
    rig.draw("frame 1\n");
    rig.platform->sleep_for(kFrameAnswerLostSeconds - 0.01);
    rig.console->calls.clear();
    rig.draw("frame 2\n");
    EXPECT_TRUE(rig.console->actions().empty());
    rig.platform->sleep_for(0.01);
    rig.draw("frame 3\n");
    ASSERT_FALSE(rig.console->actions().empty());
    EXPECT_EQ(rig.console->actions().back(),
              write({"frame 3\n", kReset, kEndSync, kRequestAttributes}));
    // The lost one is nobody's: only the new one is due.
    EXPECT_EQ(rig.console->switched_on().answers_due, 1);
}

TEST(FramePace, TheEndHasTheLastFramesAnswerInBeforeTheLineModeCouldEchoIt) {
    PacedRig rig;
    rig.draw("frame 1\n");
    // Later than the end's wait for the auto-repeat to fall silent.
    rig.console->arrive(2 * kQuietSeconds, {kAttributes});
    const double shown = rig.clock->monotonic;
    rig.platform->begin(Phase::EndScreen);
    ASSERT_TRUE(rig.platform->prompt("end"));
    EXPECT_NEAR(rig.clock->monotonic - shown, 2 * kQuietSeconds, 1e-9);
    EXPECT_EQ(rig.console->actions().back(), "line");
    EXPECT_EQ(rig.console->switched_on().answers_due, 0);
}

TEST(FramePace, AnswersGoToWhoeverAskedFirst) {
    // Release events: the end pops the flags behind a request of its own,
    // after the frame's.
    Rig rig(false, [](Console::Abilities& can) { can.frames_answered = true; });
    rig.start(true);
    rig.console->arrive(0.0, {press(Key::Q)});
    ASSERT_TRUE(rig.platform->is_held(Key::Q));
    rig.platform->clear_screen();
    rig.platform->print("frame 1\n");
    rig.platform->begin(Phase::EndScreen);
    EXPECT_EQ(rig.console->switched_on().answers_due, 2);
    // The first answer is the frame's: the barrier still waits, and a
    // release that comes before its answer is still the terminal's.
    rig.console->arrive(0.01, {kAttributes});
    rig.console->arrive(0.02, {release(Key::Q), kAttributes});
    const double shown = rig.clock->monotonic;
    ASSERT_TRUE(rig.platform->prompt("end"));
    EXPECT_NEAR(rig.clock->monotonic - shown, 0.02, 1e-9);
    EXPECT_EQ(rig.console->actions().back(), "line");
}

TEST(FramePace, ATerminalThatAnsweredNothingHasEveryFrameDrawn) {
    Rig rig(false, [](Console::Abilities& can) { can.frames_answered = true; });
    ASSERT_TRUE(rig.platform->prompt("start"));
    rig.platform->begin(Phase::Play);
    rig.console->calls.clear();
    for (const char* frame : {"frame 1\n", "frame 2\n"}) {
        rig.platform->clear_screen();
        rig.platform->print(frame);
        rig.platform->sleep_for(0.1);
        EXPECT_EQ(rig.console->actions().back(), write({frame, kReset, kEndSync}));
    }
}

TEST(FramePace, AStopThatGaveTheTerminalBackDropsTheAnswerDue) {
    PacedRig rig;
    rig.draw("frame 1\n");
    rig.console->stop_and_continue(0.05, true);
    rig.platform->sleep_for(0.1);
    rig.console->calls.clear();
    rig.draw("frame 2\n");
    ASSERT_FALSE(rig.console->actions().empty());
    EXPECT_EQ(rig.console->actions().back(),
              write({"frame 2\n", kReset, kEndSync, kRequestAttributes}));
    EXPECT_EQ(rig.console->switched_on().answers_due, 1);
}

}  // namespace
}  // namespace kirbalush::testing
