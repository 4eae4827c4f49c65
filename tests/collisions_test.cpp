// Eating, trapping and escaping.
#include <gtest/gtest.h>

#include "game_helpers.h"

namespace kirbalush::testing {
namespace {

// Each case is one pass, with both lists and the score compared afterwards. The lists are compared
// in order, so a case also fixes the order of what stays: with traps at (7, 7), (9, 9), (7, 7),
// the catch marks index 0 and closing the gap leaves (9, 9) before (7, 7).
TEST(CheckCollisions, EatsTrapsAndDropsAntsInThatOrder) {
    struct Case {
        const char* name;
        std::vector<Cell> ants;
        std::vector<Cell> traps;
        std::vector<Cell> ants_left;
        std::vector<Cell> traps_left;
        // One point for an eaten ant and one for a trapped ant; an escape adds none.
        int score;
    };
    // The anteater stands on (15, 10) in every case.
    const Case cases[] = {
        {"two ants under the anteater are both eaten", {{15, 10}, {15, 10}}, {}, {}, {}, 2},
        {"an ant elsewhere stays", {{16, 10}}, {}, {{16, 10}}, {}, 0},
        {"eating beats the trap under the anteater, which stays",
         {{15, 10}},
         {{15, 10}},
         {},
         {{15, 10}},
         1},
        {"a trap catches the ant on its cell", {{7, 7}, {8, 8}}, {{8, 8}}, {{7, 7}}, {}, 1},
        {"two stacked traps catch two ants", {{7, 7}, {7, 7}}, {{7, 7}, {7, 7}}, {}, {}, 2},
        {"two stacked traps and one ant leave one trap",
         {{7, 7}},
         {{7, 7}, {7, 7}},
         {},
         {{7, 7}},
         1},
        {"one trap and two ants: the second ant stays in play",
         {{7, 7}, {7, 7}},
         {{7, 7}},
         {{7, 7}},
         {},
         1},
        {"a catch uses up the first record on the cell, keeping the others in order",
         {{7, 7}},
         {{7, 7}, {9, 9}, {7, 7}},
         {},
         {{9, 9}, {7, 7}},
         1},
        {"traps on different cells catch independently",
         {{9, 9}, {7, 7}, {3, 4}},
         {{7, 7}, {9, 9}},
         {{3, 4}},
         {},
         2},
        {"escape lines drop ants without a point",
         {{1, 5}, {28, 5}, {5, 1}, {5, 18}, {2, 2}},
         {},
         {{2, 2}},
         {},
         0},
        {"escape lines reach past the field", {{1, -4}, {0, 1}, {-3, 18}, {40, 1}}, {}, {}, {}, 0},
        {"ants on the border but off the lines stay",
         {{0, 0}, {-3, -3}, {0, 5}, {29, 19}},
         {},
         {{0, 0}, {-3, -3}, {0, 5}, {29, 19}},
         {},
         0},
        {"an ant trapped on an escape line scores", {{1, 1}}, {{1, 1}}, {}, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        // Set here so that the expected score is this pass's own gain, whatever the world starts
        // with.
        world.game.score = 0;
        world.game.ants = records_at<Ant>(c.ants);
        world.game.traps = records_at<Trap>(c.traps);
        // The escapes expected at x = 28 and y = 18 are width - 2 and height - 2, so the table
        // holds for a world 30 wide and 20 high; another size would move those lines.
        world.game.check_collisions();
        EXPECT_EQ(cells_of(world.game.ants), c.ants_left);
        EXPECT_EQ(cells_of(world.game.traps), c.traps_left);
        EXPECT_EQ(world.game.score, c.score);
    }
}

// A later pass sees only the ants an earlier one left. In "eaten on a trap" the ant is gone before
// the traps are tried, so the score is 1 and not 2, and the trap is still in the list.
TEST(CheckCollisions, EachWayAnAntCanLeaveIsSettledByTheFirstPassThatTakesIt) {
    struct Case {
        const char* name;
        Cell anteater;
        Cell ant;
        std::vector<Cell> traps;
        bool stays;
        int score;
        std::vector<Cell> traps_left;
    };
    // An ant under the anteater, on a trap, on an escape line: every
    // combination. Eating comes first, then traps, then escape.
    const Case cases[] = {
        {"none", {15, 10}, {7, 7}, {}, true, 0, {}},
        {"eaten", {7, 7}, {7, 7}, {}, false, 1, {}},
        {"trapped", {15, 10}, {7, 7}, {{7, 7}}, false, 1, {}},
        {"escaping", {15, 10}, {1, 7}, {}, false, 0, {}},
        {"eaten on a trap", {7, 7}, {7, 7}, {{7, 7}}, false, 1, {{7, 7}}},
        {"eaten on an escape line", {1, 7}, {1, 7}, {}, false, 1, {}},
        {"trapped on an escape line", {15, 10}, {1, 7}, {{1, 7}}, false, 1, {}},
        {"eaten on a trap on an escape line", {1, 7}, {1, 7}, {{1, 7}}, false, 1, {{1, 7}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        // Moved in each case, since eating compares an ant with this cell alone.
        world.game.anteater.x = c.anteater.first;
        world.game.anteater.y = c.anteater.second;
        world.game.ants = records_at<Ant>({c.ant});
        world.game.traps = records_at<Trap>(c.traps);
        world.game.check_collisions();
        EXPECT_EQ(cells_of(world.game.ants),
                  c.stays ? std::vector<Cell>{c.ant} : std::vector<Cell>{});
        EXPECT_EQ(world.game.score, c.score);
        EXPECT_EQ(cells_of(world.game.traps), c.traps_left);
    }
}

// Both ants stand on the line x = 1, but only the one at (1, 7) shares the anteater's cell. Both
// leave and one point is scored. The score is not set first, so the world has to start at 0.
TEST(CheckCollisions, AnAntEatenOnAnEscapeLineScoresInsteadOfEscaping) {
    World world;
    world.game.anteater.x = 1;
    world.game.anteater.y = 7;
    world.game.ants = records_at<Ant>({{1, 7}, {1, 8}});
    world.game.check_collisions();
    EXPECT_TRUE(world.game.ants.empty());
    EXPECT_EQ(world.game.score, 1);
}

}  // namespace
}  // namespace kirbalush::testing
