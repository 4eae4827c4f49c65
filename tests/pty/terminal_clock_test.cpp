// The built game while the system's wall clock is set under it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal_helpers.h"

namespace kirbalush::testing {
namespace {

TEST(TerminalClock, ASetWallClockNeitherStretchesNorEndsTheTrapCoolDown) {
    for (const char* step : {"-3600", "3600"}) {
        SCOPED_TRACE(step);
        TerminalOptions options;
        options.environment = {std::string("LD_PRELOAD=") + KIRBALUSH_WALL_CLOCK_STEP,
                               std::string("KIRBALUSH_WALL_STEP=") + step};
        const double started = PtySession::now();
        PtySession session(options);
        start_playing(session);
        // The wall clock is set one second into the game's life.
        session.pump(2.5);
        const auto shown = timers_shown(session);
        ASSERT_FALSE(shown.empty());
        ASSERT_GT(shown.back().first - started, 2.0) << "no frame after the wall clock was set";
        // Never more than the cool-down, never rising, and, since play began
        // less than 4 s after the game started, not over before then.
        std::string wrong;
        int before = 5;
        for (const auto& [at, seconds] : shown) {
            if (seconds > before || (at - started < 4 && seconds < 1)) {
                wrong +=
                    " " + std::to_string(seconds) + " at " + std::to_string(at - started) + " s;";
            }
            before = seconds;
        }
        EXPECT_EQ(wrong, "");
        EXPECT_EQ(quit_and_answer(session, "q"), 0);
    }
}

}  // namespace
}  // namespace kirbalush::testing
