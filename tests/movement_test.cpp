// Steering the anteater and the ants' wandering.
#include <gtest/gtest.h>

#include "game_helpers.h"

namespace kirbalush::testing {
namespace {

// Checks how the anteater steps and how ants drift, each time on a fresh World whose walls,
// positions or random numbers are set before acting. A step is refused for a wall on its target
// cell, not for the cell being left or for leaving the field, so openings lead outside. Each ant
// takes two random draws, x and then y, which are queued by hand or come from a seeded generator
// when the overall rate is checked.
TEST(MoveAnteater, StepsOneCellUnlessAWallIsOnTheTarget) {
    struct Case {
        const char* name;
        Cell from;
        std::vector<Direction> steps;
        Cell expected;
    };
    const Case cases[] = {
        {"each direction from the middle", {15, 10}, {Direction::Up}, {15, 9}},
        {"down", {15, 10}, {Direction::Down}, {15, 11}},
        {"left", {15, 10}, {Direction::Left}, {14, 10}},
        {"right", {15, 10}, {Direction::Right}, {16, 10}},
        {"up into a top opening and off the field", {5, 1}, {Direction::Up}, {5, 0}},
        {"on past the opening", {5, 1}, {Direction::Up, Direction::Up}, {5, -1}},
        {"walls beside an opening block sideways steps",
         {5, 0},
         {Direction::Left, Direction::Right},
         {5, 0}},
        {"through a bottom opening", {25, 18}, {Direction::Down, Direction::Down}, {25, 20}},
        {"top border that is no opening", {6, 1}, {Direction::Up}, {6, 1}},
        {"left edge", {1, 10}, {Direction::Left}, {1, 10}},
        {"right edge", {28, 10}, {Direction::Right}, {28, 10}},
        {"closed left corner", {1, 0}, {Direction::Left}, {1, 0}},
        {"inner wall", {11, 12}, {Direction::Right}, {11, 12}},
        {"off the wall it stands on, but not back",
         {12, 12},
         {Direction::Left, Direction::Right},
         {11, 12}},
        {"outside the field nothing blocks", {5, -1}, {Direction::Left, Direction::Left}, {3, -1}},
        {"back in only through an opening", {6, -1}, {Direction::Down}, {6, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        world.game.create_outer_walls();
        // One inner wall serves all cases. From (12, 12) itself, Left succeeds because (11, 12) is
        // free, and Right is then refused because its target is the wall.
        world.game.walls.push_back(Wall{12, 12});
        world.game.anteater.x = c.from.first;
        world.game.anteater.y = c.from.second;
        for (const Direction step : c.steps) {
            world.game.move_anteater(step);
        }
        EXPECT_EQ(Cell(world.game.anteater.x, world.game.anteater.y), c.expected);
    }
}

TEST(MoveAnteater, AnAnthillOnAWallStillBlocks) {
    World world;
    world.game.walls.push_back(Wall{15, 9});
    world.game.anthills.push_back(Anthill{15, 9});
    // The anteater is not placed here, so the test relies on a new World starting it at (15, 10),
    // right below the wall.
    world.game.move_anteater(Direction::Up);
    EXPECT_EQ(Cell(world.game.anteater.x, world.game.anteater.y), Cell(15, 10));
}

TEST(UpdateAnts, HalvesEachDrawTowardMinusInfinityXFirst) {
    struct Case {
        int rx;
        int ry;
        Cell expected;
    };
    // From (10, 10): -1 halves to -1, 0 and 1 both halve to 0.
    const Case cases[] = {
        {-1, -1, {9, 9}}, {-1, 0, {9, 10}}, {-1, 1, {9, 10}}, {0, -1, {10, 9}},
        {1, -1, {10, 9}}, {0, 0, {10, 10}}, {1, 1, {10, 10}}, {0, 1, {10, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "r = " << c.rx << ", " << c.ry);
        World world;
        world.game.ants.push_back(Ant{10, 10});
        // The halving has to round down: division that truncates would turn -1 into 0, and the ant
        // would never move.
        world.platform.queue({c.rx, c.ry});
        world.game.update_ants();
        EXPECT_EQ(cells_of(world.game.ants), std::vector<Cell>{c.expected});
    }
}

TEST(UpdateAnts, DrawsTwoNumbersForEveryAntInListOrderEvenOffTheField) {
    World world;
    world.game.ants = records_at<Ant>({{3, 3}, {-5, -5}, {3, 3}});
    // The pairs go out in list order: (-1, 0) takes the first ant to (2, 3), (0, -1) the second to
    // (-5, -6), and (1, 1) leaves the third in place. Skipping an ant would hand its numbers to
    // the next one.
    world.platform.queue({-1, 0, 0, -1, 1, 1});
    world.game.update_ants();
    EXPECT_EQ(cells_of(world.game.ants), (std::vector<Cell>{{2, 3}, {-5, -6}, {3, 3}}));
    EXPECT_EQ(world.platform.randoms_left(), 0U);
}

TEST(UpdateAnts, NeverMovesRightOrDownAndLowersACoordinateAboutOnceInThree) {
    World world;
    world.platform.seeded.emplace(7U);
    world.game.ants = records_at<Ant>(std::vector<Cell>(10, Cell{0, 0}));
    constexpr int kTicks = 3000;
    int lowered = 0;
    for (int tick = 0; tick < kTicks; ++tick) {
        const std::vector<Cell> before = cells_of(world.game.ants);
        world.game.update_ants();
        for (std::size_t i = 0; i < before.size(); ++i) {
            const Ant& ant = world.game.ants[i];
            ASSERT_LE(ant.x, before[i].first);
            ASSERT_LE(ant.y, before[i].second);
            ASSERT_GE(ant.x, before[i].first - 1);
            ASSERT_GE(ant.y, before[i].second - 1);
            lowered += (before[i].first - ant.x) + (before[i].second - ant.y);
        }
    }
    // That is 3000 * 10 * 2 = 60000 draws, each lowering a coordinate by at most 1, so the
    // tolerance accepts about 18800 to 21200. The fixed seed keeps the count from varying between
    // runs.
    const double share = static_cast<double>(lowered) / (kTicks * 10 * 2);
    EXPECT_NEAR(share, 1.0 / 3.0, 0.02);
}

}  // namespace
}  // namespace kirbalush::testing
