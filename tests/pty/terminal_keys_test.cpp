// The built game in a pseudo-terminal: real key bytes move the anteater as a
// player expects, a tap once and a hold in every tick.
//
// Each check uses the frames drawn before the end prompt: the ants can end a
// game by themselves within a second or two (rarely, this early), and a
// frame that was never drawn says nothing about the keys. Which frames must
// show a step follows from the times frames and keys went by: a tick reads
// the keys right after it drew its frame, and the next frame shows the step.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "terminal_helpers.h"

namespace kirbalush::testing {
namespace {

struct Arrow {
    char final_byte;
    int dx;
    int dy;
};
constexpr Arrow kArrows[] = {{'A', 0, -1}, {'B', 0, 1}, {'C', 1, 0}, {'D', -1, 0}};

// The arrow with the longest run of empty cells ahead of the anteater: an
// empty cell has no wall, and the run keeps clear of the border.
Arrow freest_arrow(const std::vector<std::string>& rows, int& free_cells) {
    const auto [x, y] = anteater_in(rows);
    Arrow best = kArrows[0];
    free_cells = -1;
    for (const Arrow& arrow : kArrows) {
        int run = 0;
        for (int cx = x + arrow.dx, cy = y + arrow.dy;
             cy > 0 && cy < static_cast<int>(rows.size()) - 1 && cx > 0 &&
             cx < static_cast<int>(rows[static_cast<std::size_t>(cy)].size()) - 1 &&
             rows[static_cast<std::size_t>(cy)][static_cast<std::size_t>(cx)] == ' ';
             cx += arrow.dx, cy += arrow.dy) {
            ++run;
        }
        if (run > free_cells) {
            free_cells = run;
            best = arrow;
        }
    }
    return best;
}

int step_between(const Frame& before, const Frame& after) {
    const auto [x0, y0] = anteater_in(before.rows);
    const auto [x1, y1] = anteater_in(after.rows);
    return std::abs(x1 - x0) + std::abs(y1 - y0);
}

// A game in play, its anteater with room to walk, and the frames to judge.
struct Walk {
    explicit Walk(TerminalKind kind) : session(kind) {
        start_playing(session);
        session.pump_frames(1);
    }
    // The steps from frame `first` on, each at its frame's time.
    struct Step {
        double at;
        int cells;
    };
    std::vector<Step> steps_from(std::size_t first) const {
        const std::vector<Frame> frames = session.frames();
        std::vector<Step> steps;
        for (std::size_t i = first; i + 1 < frames.size(); ++i) {
            steps.push_back({frames[i].at, step_between(frames[i], frames[i + 1])});
        }
        return steps;
    }
    std::size_t last_frame() const { return session.frames().size() - 1; }

    PtySession session;
};

int total(const std::vector<Walk::Step>& steps) {
    int cells = 0;
    for (const Walk::Step& step : steps) {
        cells += step.cells;
    }
    return cells;
}

TEST(TerminalKeys, WithReleaseEventsATapMovesOnceAndAHoldInEveryTickUntilItsRelease) {
    Walk walk(TerminalKind::Protocol);
    int room = 0;
    const Arrow arrow = freest_arrow(walk.session.frames().back().rows, room);
    if (room < 7) {
        GTEST_SKIP() << "walls leave the anteater no room to walk in this game";
    }
    const std::string press = std::string("\x1b[") + arrow.final_byte;
    const std::string repeat = std::string("\x1b[1;1:2") + arrow.final_byte;
    const std::string release = std::string("\x1b[1;1:3") + arrow.final_byte;

    // A tap quicker than a tick: press and release arrive together.
    const std::size_t before_tap = walk.last_frame();
    walk.session.send(press + release);
    walk.session.pump_frames(3);
    const std::size_t before_hold = walk.last_frame();

    const double pressed = PtySession::now();
    walk.session.send(press);
    walk.session.pump(0.2);
    walk.session.send(repeat);
    walk.session.pump(0.2);
    const double released = PtySession::now();
    walk.session.send(release);
    walk.session.pump_frames(4);
    if (walk.session.end_prompt_shown()) {
        GTEST_SKIP() << "the ants ended the game before its keys could be judged";
    }

    std::vector<Walk::Step> tap = walk.steps_from(before_tap);
    tap.resize(before_hold - before_tap);
    EXPECT_EQ(total(tap), 1);

    int while_held = 0;
    for (const Walk::Step& step : walk.steps_from(before_hold)) {
        if (step.at > pressed + 0.02 && step.at < released - 0.005) {
            EXPECT_EQ(step.cells, 1) << "a tick while held, at +" << step.at - pressed;
            ++while_held;
        } else if (step.at > released + 0.02) {
            EXPECT_EQ(step.cells, 0) << "a tick after the release, at +" << step.at - released;
        }
    }
    EXPECT_GE(while_held, 2);
}

TEST(TerminalKeys, WithAutoRepeatATapMovesOnceAndAHoldKeepsMovingUntilTheRepeatsStop) {
    Walk walk(TerminalKind::Legacy);
    int room = 0;
    const Arrow arrow = freest_arrow(walk.session.frames().back().rows, room);
    if (room < 10) {
        GTEST_SKIP() << "walls leave the anteater no room to walk in this game";
    }
    const std::string bytes = std::string("\x1b[") + arrow.final_byte;

    const std::size_t before_tap = walk.last_frame();
    walk.session.send(bytes);
    walk.session.pump_frames(4);
    const std::size_t before_hold = walk.last_frame();

    // A hold as a keyboard sends it: one byte, the auto-repeat delay, then a
    // repeat every 30 ms.
    const double pressed = PtySession::now();
    walk.session.send(bytes);
    walk.session.pump(0.25);
    const double repeating = PtySession::now() + 0.06;  // from the third event on
    for (int i = 0; i < 20; ++i) {
        walk.session.send(bytes);
        walk.session.pump(0.03);
    }
    const double last_repeat = PtySession::now() - 0.03;
    walk.session.pump_frames(4);
    if (walk.session.end_prompt_shown()) {
        GTEST_SKIP() << "the ants ended the game before its keys could be judged";
    }

    std::vector<Walk::Step> tap = walk.steps_from(before_tap);
    tap.resize(before_hold - before_tap);
    EXPECT_EQ(total(tap), 1);

    int while_repeating = 0;
    for (const Walk::Step& step : walk.steps_from(before_hold)) {
        if (step.at > repeating + 0.02 && step.at < last_repeat) {
            EXPECT_EQ(step.cells, 1) << "a tick during auto-repeat, at +" << step.at - pressed;
            ++while_repeating;
        } else if (step.at > last_repeat + 0.15) {
            EXPECT_EQ(step.cells, 0) << "a tick after the repeats, at +" << step.at - last_repeat;
        }
    }
    EXPECT_GE(while_repeating, 3);
}

}  // namespace
}  // namespace kirbalush::testing
