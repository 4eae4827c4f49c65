// The built game in a pseudo-terminal that takes the output slower than the
// game makes it: a serial line, or a congested link under ssh. The screen
// stays within a frame of the game, keys act at once, and every way out
// reaches the terminal.
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "terminal/key_modes.h"
#include "terminal_helpers.h"

namespace kirbalush::testing {
namespace {

// Reads until the terminal has taken everything the game wrote, as a player
// waits for a slow terminal to finish drawing.
void read_out(PtySession& session, double seconds) {
    const double deadline = PtySession::now() + seconds;
    std::size_t seen = session.output().size();
    double quiet_since = PtySession::now();
    while (PtySession::now() < deadline && PtySession::now() - quiet_since < 1.5) {
        session.pump(0.1);
        if (session.output().size() != seen) {
            seen = session.output().size();
            quiet_since = PtySession::now();
        }
    }
}

void expect_terminal_as_found(const PtySession& session) {
    EXPECT_FALSE(session.flags_left());
    EXPECT_FALSE(session.terminal().focus_reports());
    EXPECT_FALSE(session.terminal().on_alternate_screen());
    EXPECT_FALSE(session.terminal().cursor_hidden());
    EXPECT_FALSE(session.terminal().synchronized_update_open());
}

// The frames' bytes, one after another, take this long on the line: the
// screen can be no nearer the game than the frame it is taking.
double frame_seconds(const PtySession& session, int bytes_per_second) {
    const std::vector<Frame> frames = session.frames();
    const std::size_t bytes =
        frames.size() < 2 ? 0 : frames.back().end - frames[frames.size() - 2].end;
    return static_cast<double>(bytes) / bytes_per_second;
}

// Answers the start prompt and waits for two frames, which give the time a
// frame takes on the line.
void playing(PtySession& session) {
    EXPECT_TRUE(session.wait_for(kStartPrompt, 20));
    session.tap(TestKey::Enter);
    session.pump_frames(2, 20);
    EXPECT_GE(session.frames().size(), 2U);
}

struct Line {
    const char* name;
    TerminalKind kind;
    int bytes_per_second;
};

// Q on a slow line: the end prompt follows the frame the terminal is taking
// and the end's own last frame, not every frame drawn since the start.
void q_shows_the_end_prompt_at_once(const Line& line) {
    SCOPED_TRACE(line.name);
    TerminalOptions options;
    options.kind = line.kind;
    options.bytes_per_second = line.bytes_per_second;
    PtySession session(options);
    playing(session);
    // Long enough for a game that draws every frame to fall far behind.
    session.pump(2);
    // The frames keep coming meanwhile, one as soon as the last is shown.
    const std::size_t drawn = session.frames().size();
    const double frame = frame_seconds(session, line.bytes_per_second);
    session.pump(2.5 * frame);
    EXPECT_GE(session.frames().size(), drawn + 1);
    const double pressed = PtySession::now();
    session.tap(TestKey::Q);
    ASSERT_TRUE(session.wait_for(kEndPrompt, 60));
    const double shown = PtySession::now() - pressed;
    std::printf("%s: frames of %.2f s, the end prompt %.2f s after Q\n", line.name, frame, shown);
    EXPECT_LT(shown, 2 * frame + 0.5);
    session.tap(TestKey::Enter);
    EXPECT_EQ(session.wait_exit(30), 0);
}

TEST(TerminalPace, QShowsTheEndPromptWithinTwoFramesAt9600Baud) {
    for (const Line& line : {Line{"auto-repeat", TerminalKind::Legacy, 960},
                             Line{"release events", TerminalKind::Protocol, 960}}) {
        q_shows_the_end_prompt_at_once(line);
    }
}

TEST(TerminalPace, QShowsTheEndPromptWithinTwoFramesAt2400Baud) {
    q_shows_the_end_prompt_at_once({"release events", TerminalKind::Protocol, 240});
}

TEST(TerminalPace, CtrlCAsAKeyEndsTheGameAtOnceAndTheTerminalComesBackAsFound) {
    struct Case {
        const char* name;
        int bytes_per_second;
    };
    for (const Case& c : {Case{"9600 baud", 960}, Case{"2400 baud", 240}}) {
        SCOPED_TRACE(c.name);
        TerminalOptions options;
        options.kind = TerminalKind::Protocol;
        options.bytes_per_second = c.bytes_per_second;
        PtySession session(options);
        ASSERT_TRUE(session.wait_for(kStartPrompt, 20));
        const termios found = session.modes();
        playing(session);
        session.pump(2);
        const double frame = frame_seconds(session, c.bytes_per_second);
        const double typed = PtySession::now();
        session.tap(TestKey::CtrlC);
        expect_ended_by(session, SIGINT, 30);
        const double gone = PtySession::now() - typed;
        std::printf("%s: gone %.2f s after Ctrl+C\n", c.name, gone);
        // The game waits for the terminal's answer behind the restore, which
        // comes once the terminal has taken the frame before it, or for a
        // second at most.
        EXPECT_LT(gone, std::min(frame, kReplySeconds) + 0.3);
        expect_modes_restored(found, session.modes_left());
        read_out(session, 30);
        expect_terminal_as_found(session);
    }
}

}  // namespace
}  // namespace kirbalush::testing
