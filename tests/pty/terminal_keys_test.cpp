// The built game in a pseudo-terminal: real key bytes move the anteater as a
// player expects, a tap once and a hold in every tick.
//
// Which frames must show a step follows from the times frames and keys went
// by: a tick reads the keys right after it drew its frame, and the next frame
// shows the step. Each test plays a known field, the tests' build of the game
// seeded so that no wall stands on the walk and one ant starts at (0, 0),
// where no escape line ever takes it: the game lasts until Q.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "terminal_helpers.h"

namespace kirbalush::testing {
namespace {

// Row 10 and column 15, where the anteater starts, hold no wall.
constexpr std::uint32_t kRoomyField = 200;

struct Arrow {
    char final_byte;
    int dx;
    int dy;
};
constexpr Arrow kUp = {'A', 0, -1};
constexpr Arrow kRight = {'C', 1, 0};

// The run of empty cells ahead of the anteater: an empty cell has no wall,
// and the run keeps clear of the border.
int free_cells_ahead(const std::vector<std::string>& rows, const Arrow& arrow) {
    const auto [x, y] = anteater_in(rows);
    int run = 0;
    for (int cx = x + arrow.dx, cy = y + arrow.dy;
         cy > 0 && cy < static_cast<int>(rows.size()) - 1 && cx > 0 &&
         cx < static_cast<int>(rows[static_cast<std::size_t>(cy)].size()) - 1 &&
         rows[static_cast<std::size_t>(cy)][static_cast<std::size_t>(cx)] == ' ';
         cx += arrow.dx, cy += arrow.dy) {
        ++run;
    }
    return run;
}

int step_between(const Frame& before, const Frame& after) {
    const auto [x0, y0] = anteater_in(before.rows);
    const auto [x1, y1] = anteater_in(after.rows);
    return std::abs(x1 - x0) + std::abs(y1 - y0);
}

// A step between two frames, at the time of the first one.
struct Step {
    double at;
    int cells;
};

// What a walk showed: a tap, then a hold.
struct Walked {
    std::vector<Step> tap;
    std::vector<Step> hold;
    double pressed = 0;    // when the hold began
    double repeating = 0;  // from when the key counts as held in every tick
    double released = 0;   // when the last byte of the hold went out
};

// The keys of one arrow as the terminal sends them.
struct ArrowBytes {
    std::string press;
    std::string repeat;
    std::string release;
};

// Sends the keys of one walk and says what the frames showed.
using Walker = Walked (*)(PtySession& session, const ArrowBytes& arrow);

std::vector<Step> steps_between(const PtySession& session, std::size_t first, std::size_t last) {
    const std::vector<Frame> frames = session.frames();
    std::vector<Step> steps;
    for (std::size_t i = first; i < last && i + 1 < frames.size(); ++i) {
        steps.push_back({frames[i].at, step_between(frames[i], frames[i + 1])});
    }
    return steps;
}

// Plays the roomy field and walks it with the arrow; nothing when the field
// shows less room ahead than the walk needs, or the game ended under it.
std::optional<Walked> walk(TerminalKind kind, const Arrow& arrow, int room, Walker walker) {
    TerminalOptions options;
    options.kind = kind;
    options.seed = kRoomyField;
    PtySession session(options);
    start_playing(session);
    session.pump_frames(1);
    const int free_cells = free_cells_ahead(session.frames().back().rows, arrow);
    EXPECT_GE(free_cells, room) << "the field has too little room ahead of the anteater";
    if (free_cells < room) {
        return std::nullopt;
    }
    const std::string final_byte(1, arrow.final_byte);
    const Walked walked = walker(
        session, {"\x1b[" + final_byte, "\x1b[1;1:2" + final_byte, "\x1b[1;1:3" + final_byte});
    EXPECT_FALSE(session.end_prompt_shown()) << "the game ended before Q";
    return walked;
}

int total(const std::vector<Step>& steps) {
    int cells = 0;
    for (const Step& step : steps) {
        cells += step.cells;
    }
    return cells;
}

// Every tick while held steps, and every tick well after the end stands.
void expect_steps_while_held(const Walked& walked, double settle_after) {
    int while_held = 0;
    for (const Step& step : walked.hold) {
        if (step.at > walked.repeating + 0.02 && step.at < walked.released - 0.005) {
            EXPECT_EQ(step.cells, 1) << "a tick while held, at +" << step.at - walked.pressed;
            ++while_held;
        } else if (step.at > walked.released + settle_after) {
            EXPECT_EQ(step.cells, 0) << "a tick after the hold, at +" << step.at - walked.released;
        }
    }
    EXPECT_GE(while_held, 2);
}

TEST(TerminalKeys, WithReleaseEventsATapMovesOnceAndAHoldInEveryTickUntilItsRelease) {
    const auto walker = [](PtySession& session, const ArrowBytes& arrow) {
        Walked walked;
        // A tap quicker than a tick: press and release arrive together.
        const std::size_t before_tap = session.frames().size() - 1;
        session.send(arrow.press + arrow.release);
        session.pump_frames(3);
        const std::size_t before_hold = session.frames().size() - 1;
        walked.tap = steps_between(session, before_tap, before_hold);

        walked.pressed = walked.repeating = PtySession::now();
        session.send(arrow.press);
        session.pump(0.2);
        session.send(arrow.repeat);
        session.pump(0.2);
        walked.released = PtySession::now();
        session.send(arrow.release);
        session.pump_frames(4);
        walked.hold = steps_between(session, before_hold, session.frames().size());
        return walked;
    };
    SCOPED_TRACE("played by kirbalush-seeded " + std::to_string(kRoomyField));
    const std::optional<Walked> walked = walk(TerminalKind::Protocol, kUp, 7, walker);
    ASSERT_TRUE(walked);
    EXPECT_EQ(total(walked->tap), 1);
    expect_steps_while_held(*walked, 0.02);
}

TEST(TerminalKeys, WithAutoRepeatATapMovesOnceAndAHoldKeepsMovingUntilTheRepeatsStop) {
    const auto walker = [](PtySession& session, const ArrowBytes& arrow) {
        Walked walked;
        const std::size_t before_tap = session.frames().size() - 1;
        session.send(arrow.press);
        session.pump_frames(4);
        const std::size_t before_hold = session.frames().size() - 1;
        walked.tap = steps_between(session, before_tap, before_hold);

        // A hold as a keyboard sends it: one byte, the auto-repeat delay,
        // then a repeat every 30 ms; it counts in every tick from the third.
        walked.pressed = PtySession::now();
        session.send(arrow.press);
        session.pump(0.25);
        walked.repeating = PtySession::now() + 0.06;
        for (int i = 0; i < 20; ++i) {
            session.send(arrow.press);
            session.pump(0.03);
        }
        walked.released = PtySession::now() - 0.03;
        session.pump_frames(4);
        walked.hold = steps_between(session, before_hold, session.frames().size());
        return walked;
    };
    SCOPED_TRACE("played by kirbalush-seeded " + std::to_string(kRoomyField));
    const std::optional<Walked> walked = walk(TerminalKind::Legacy, kRight, 10, walker);
    ASSERT_TRUE(walked);
    EXPECT_EQ(total(walked->tap), 1);
    // The last repeat still counts in the tick after it, by its freshness.
    expect_steps_while_held(*walked, 0.15);
}

}  // namespace
}  // namespace kirbalush::testing
