// The frame: glyphs, colours running on, status lines and the call order.
#include <gtest/gtest.h>

#include <string>

#include "game_helpers.h"

namespace kirbalush::testing {
namespace {

// Colours run on from one cell to the next, so a frame names a colour only in front of a glyph
// that starts one. The expected strings below are built on that, with no reset between cells.
const std::string kRed = "\x1b[31m";
const std::string kGreen = "\x1b[32m";
const std::string kYellow = "\x1b[33m";
const std::string kMagenta = "\x1b[35m";
const std::string kCyan = "\x1b[36m";
const std::string kWhite = "\x1b[37m";

// Both lines start with white, because the colour of the last glyph would otherwise run on into
// them. The seconds are passed as they should appear, already cut to a whole number.
std::string status_lines(int score, int seconds) {
    return kWhite + "Очки: " + std::to_string(score) + "\n" + kWhite +
           "Таймер ловушки: " + std::to_string(seconds) + " сек\n";
}

TEST(DrawGame, ShowsTheMostImportantThingOnEachCellWithItsColourRunningOn) {
    World world(6, 5);
    AntEaterGame& game = world.game;
    game.anteater.x = 1;
    game.anteater.y = 1;
    // Every neighbouring pair of kinds shares a cell of row 1, which fixes the order anteater,
    // ant, anthill, wall, trap: (2,1) holds an ant and an anthill and shows the ant. The wall at
    // (0,2) and the trap at (4,4) lie on the border of the 6 by 5 field and must not appear.
    game.ants = records_at<Ant>({{1, 1}, {2, 1}});
    game.anthills = records_at<Anthill>({{2, 1}, {3, 1}});
    game.walls = records_at<Wall>({{3, 1}, {4, 1}, {0, 2}});
    game.traps = records_at<Trap>({{4, 1}, {1, 2}, {4, 4}});
    game.score = 7;

    game.draw_game();

    const std::string expected =
        "|----|\n"
        "|" +
        kRed + "^" + kYellow + "*" + kGreen + "O" + kCyan +
        "#|\n"
        "|" +
        kMagenta +
        "T   |\n"
        "|    |\n"
        "|----|\n" +
        status_lines(7, 5) + std::string(kReset);
    EXPECT_EQ(world.platform.output, expected);
}

TEST(DrawGame, DrawsTheFullFieldWithTheAnteaterAloneInTheMiddle) {
    World world;
    world.game.create_outer_walls();
    world.game.draw_game();

    std::string expected;
    // 28 inner cells and two borders make a row of 30. In the middle row 14 blanks, the glyph and
    // 13 blanks fill those 28, which puts the anteater at x 15, y 10.
    const std::string edge = "|" + std::string(28, '-') + "|\n";
    const std::string blank = "|" + std::string(28, ' ') + "|\n";
    expected += edge;
    // Everything after the "^" is red: no reset inside the frame.
    std::string middle = "|";
    middle.append(14, ' ').append(kRed).append("^").append(13, ' ').append("|\n");
    for (int y = 1; y <= 18; ++y) {
        expected += y == 10 ? middle : blank;
    }
    expected += edge;
    expected += status_lines(0, 5);
    expected += kReset;
    EXPECT_EQ(world.platform.output, expected);
}

TEST(DrawGame, TakesEachGlyphFromItsRecord) {
    World world(6, 3);
    AntEaterGame& game = world.game;
    // The third value of each record is its glyph. None is the usual one here, while the colours
    // still follow the kind of record.
    game.anteater = Anteater{1, 1, 'A'};
    game.ants = {Ant{2, 1, 'a'}};
    game.anthills = {Anthill{3, 1, 'h'}};
    game.walls = {Wall{4, 1, 'w'}};
    game.draw_game();
    EXPECT_EQ(world.platform.output, "|----|\n|" + kRed + "A" + kYellow + "a" + kGreen + "h" +
                                         kCyan + "w|\n|----|\n" + status_lines(0, 5) +
                                         std::string(kReset));
}

TEST(DrawGame, ShowsNothingThatStandsOnTheBorderOrOutside) {
    World world(6, 5);
    world.game.anteater.x = 3;
    world.game.anteater.y = 0;
    // On a 6 by 5 field (0,2) is the left border, (5,4) the bottom right corner, and (-1,-1) lies
    // outside. The expected rows hold no colour either, so a hidden record must not leave its
    // colour behind.
    world.game.ants = records_at<Ant>({{0, 2}, {-1, -1}, {5, 4}});
    world.game.traps = records_at<Trap>({{7, 2}});
    world.game.draw_game();
    EXPECT_EQ(world.platform.output, "|----|\n|    |\n|    |\n|    |\n|----|\n" +
                                         status_lines(0, 5) + std::string(kReset));
}

TEST(DrawGame, TruncatesTheTimerTowardZeroAndNeverShowsLessThanZero) {
    struct Case {
        double elapsed;
        int shown;
    };
    // Past the cool-down the time left is below zero: printed as a number
    // it would read "-0" or "-1", truncated toward zero; the line shows 0.
    const Case cases[] = {{0.0, 5}, {0.001, 4}, {0.5, 4}, {1.0, 4}, {1.01, 3}, {4.0, 1}, {4.001, 0},
                          {5.0, 0}, {5.001, 0}, {5.5, 0}, {6.5, 0}, {1e12, 0}, {-3.0, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "elapsed " << c.elapsed);
        // Output piles up in the platform, so each case needs a world of its own; otherwise the
        // search could find the timer of an earlier frame.
        World world(3, 3);
        world.platform.clock += c.elapsed;
        world.game.draw_game();
        const std::string& out = world.platform.output;
        const std::string timer = "Таймер ловушки: " + std::to_string(c.shown) + " сек\n";
        EXPECT_NE(out.find(timer), std::string::npos) << out;
    }
}

TEST(DrawGame, ReadsTheClockThenClearsThenPrintsOnce) {
    World world;
    // Drops whatever was logged while the world was set up, so that the list holds the calls of
    // one frame only.
    world.platform.calls.clear();
    world.game.draw_game();
    EXPECT_EQ(world.platform.calls, (std::vector<std::string>{"now", "clear", "print"}));
}

}  // namespace
}  // namespace kirbalush::testing
