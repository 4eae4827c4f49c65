// Construction and the set-up of a fresh field.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "game_helpers.h"
#include "world/records.h"

namespace kirbalush::testing {
namespace {

// Checks a new game's state and the walls, anthills and ants laid on it, down to their order and
// duplicates. Each test builds its own game on a fake platform, calls the creation methods
// directly and reads the public vectors back. Chance comes either from a queue of chosen numbers,
// which fixes the draw order, or from a seed, which checks only ranges. Anthills must exist before
// ants, since an ant is placed beside one.
TEST(AntEaterGame, StartsWithTheAnteaterInTheMiddleAndTheTrapClockRunning) {
    FakePlatform platform;
    platform.clock = 1234.5;
    const AntEaterGame game(kFieldWidth, kFieldHeight, platform);
    EXPECT_EQ(game.anteater.x, 15);
    EXPECT_EQ(game.anteater.y, 10);
    EXPECT_EQ(game.anteater.symbol, '^');
    EXPECT_EQ(game.trap_timer, 1234.5);
    EXPECT_EQ(game.score, 0);
    EXPECT_TRUE(game.ants.empty() && game.anthills.empty() && game.walls.empty() &&
                game.traps.empty());
}

TEST(CreateOuterWalls, LeavesOnlyTheTenOpeningsAndKeepsTheLeftCorners) {
    World world;
    world.game.create_outer_walls();

    // Filled row by row, so `openings` must list the top row's cells before the bottom row's for
    // the vectors to compare equal.
    std::vector<Cell> missing;
    for (int y = 0; y < kFieldHeight; ++y) {
        for (int x = 0; x < kFieldWidth; ++x) {
            const bool border = x == 0 || y == 0 || x == kFieldWidth - 1 || y == kFieldHeight - 1;
            if (border && !any_on(world.game.walls, x, y)) {
                missing.emplace_back(x, y);
            }
            if (!border) {
                EXPECT_FALSE(any_on(world.game.walls, x, y)) << x << "," << y;
            }
        }
    }
    const std::vector<Cell> openings = {{5, 0},  {10, 0},  {15, 0},  {20, 0},  {25, 0},
                                        {5, 19}, {10, 19}, {15, 19}, {20, 19}, {25, 19}};
    EXPECT_EQ(missing, openings);
    // 100 entries for 96 border cells, less the twelve removals.
    EXPECT_EQ(world.game.walls.size(), 88U);
    // Counts entries, not cells: a corner is laid once by its row and once by its column. The left
    // corners each lose one of the two to the openings, which start at x = 0, so they stay closed.
    const auto entries_at = [&](int x, int y) {
        return std::count_if(world.game.walls.begin(), world.game.walls.end(),
                             [&](const Wall& wall) { return lies_on(wall, x, y); });
    };
    EXPECT_EQ(entries_at(0, 0), 1);
    EXPECT_EQ(entries_at(0, 19), 1);
    EXPECT_EQ(entries_at(29, 0), 2);
    EXPECT_EQ(entries_at(29, 19), 2);
}

// The row pass gives 12 entries and the column pass 8; less two removals, 18 remain. Comparing the
// whole vector also fixes the order: top before bottom for each x, left before right for each y.
TEST(CreateOuterWalls, AppendsRowsBeforeColumnsInOrder) {
    World world(6, 4);
    world.game.create_outer_walls();
    // Openings of a 6-wide field: i = 0 only, at (0, 0) and (0, 3), which
    // removes the first entry of each and leaves the column's duplicates.
    const std::vector<Cell> expected = {{1, 0}, {1, 3}, {2, 0}, {2, 3}, {3, 0}, {3, 3},
                                        {4, 0}, {4, 3}, {5, 0}, {5, 3}, {0, 0}, {5, 0},
                                        {0, 1}, {5, 1}, {0, 2}, {5, 2}, {0, 3}, {5, 3}};
    EXPECT_EQ(cells_of(world.game.walls), expected);
}

// With anthills at (1, 1) and (28, 18), the draws 1, 1, 0 pick the second and put an ant at (29,
// 18), so ants may stand on the border.
TEST(CreateAnthillsAntsAndWalls, DrawXBeforeYWithinTheInnerField) {
    World world;
    FakePlatform& platform = world.platform;
    platform.queue({1, 1, 28, 18});  // two anthills
    world.game.create_anthills(2);
    EXPECT_EQ(cells_of(world.game.anthills), (std::vector<Cell>{{1, 1}, {28, 18}}));

    // Each ant: which anthill, then x offset, then y offset.
    platform.queue({0, -1, -1, 1, 1, 0, 0, 0, 1});
    world.game.create_ants(3);
    EXPECT_EQ(cells_of(world.game.ants), (std::vector<Cell>{{0, 0}, {29, 18}, {1, 2}}));

    platform.queue({15, 10});
    world.game.create_walls(1);
    EXPECT_EQ(cells_of(world.game.walls), (std::vector<Cell>{{15, 10}}));
    // An empty queue shows that the three calls drew exactly the 15 numbers given.
    EXPECT_EQ(platform.randoms_left(), 0U);
}

TEST(CreateAnthillsAntsAndWalls, StayWithinTheirRangesOverManySeeds) {
    for (unsigned seed = 0; seed < 200; ++seed) {
        World world;
        world.platform.seeded.emplace(seed);
        world.game.create_anthills(kAnthillCount);
        world.game.create_ants(kAntCount);
        world.game.create_walls(kInnerWallCount);
        for (const Anthill& hill : world.game.anthills) {
            ASSERT_TRUE(hill.x >= 1 && hill.x <= 28 && hill.y >= 1 && hill.y <= 18);
        }
        for (const Ant& ant : world.game.ants) {
            // An ant doesn't record its anthill here, so being within one cell of any of them,
            // diagonals included, is enough.
            const bool near_a_hill = std::any_of(
                world.game.anthills.begin(), world.game.anthills.end(), [&](const Anthill& hill) {
                    return std::abs(ant.x - hill.x) <= 1 && std::abs(ant.y - hill.y) <= 1;
                });
            ASSERT_TRUE(near_a_hill) << "seed " << seed;
        }
        for (const Wall& wall : world.game.walls) {
            ASSERT_TRUE(wall.x >= 1 && wall.x <= 28 && wall.y >= 1 && wall.y <= 18);
        }
    }
}

}  // namespace
}  // namespace kirbalush::testing
