// Trap placement and its cool-down.
#include <gtest/gtest.h>

#include "game_helpers.h"

namespace kirbalush::testing {
namespace {

// Checks when a trap may be placed, where it lands and what that does to the cool-down. The tests
// move a fake clock by hand and call the game's methods directly, so no real time passes. The
// clock reads 1000 when a game is built, and the first cool-down of 5 s runs from there; each
// placed trap starts the next one.
TEST(DeployTrap, PlacesATrapOnlyOnceTheCoolDownHasRunOut) {
    struct Case {
        const char* name;
        double seconds_since_construction;
        bool space;
        bool placed;
    };
    const Case cases[] = {
        {"4.9 s is too early", 4.9, true, false},
        {"exactly 0 s remaining is enough", 5.0, true, true},
        {"later is fine", 12.0, true, true},
        {"without Space nothing happens", 12.0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        world.platform.clock += c.seconds_since_construction;
        if (c.space) {
            world.platform.held.insert(Key::Space);
        }
        world.game.deploy_trap();
        EXPECT_EQ(world.game.traps.size(), c.placed ? 1U : 0U);
        // A refused attempt must leave the timer at its starting value of 1000, or pressing too
        // early would prolong the wait.
        EXPECT_EQ(world.game.trap_timer, c.placed ? world.platform.clock : 1000.0);
    }
}

TEST(DeployTrap, ASpacePressDuringTheCoolDownIsNotRememberedForLater) {
    struct Case {
        const char* name;
        bool tapped;
    };
    // The key state remembers a tap until Space is next asked, so Space
    // must be asked while the cool-down runs, not only once it is over.
    const Case cases[] = {{"tapped", true}, {"held, then let go", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        // Three seconds in, the first call is too early. Three more make six, so at the second
        // call only a remembered press could place a trap.
        world.platform.clock += 3.0;
        if (c.tapped) {
            world.platform.tap(Key::Space);
        } else {
            world.platform.held.insert(Key::Space);
        }
        world.game.deploy_trap();
        world.platform.held.clear();
        world.platform.clock += 3.0;
        world.game.deploy_trap();
        EXPECT_TRUE(world.game.traps.empty());
    }
}

TEST(DeployTrap, ASpaceTappedOnceTheCoolDownIsOverPlacesATrap) {
    World world;
    world.platform.clock += 5.0;
    world.platform.tap(Key::Space);
    world.game.deploy_trap();
    // A new game's anteater stands at (15, 10), and the trap takes its cell.
    EXPECT_EQ(cells_of(world.game.traps), std::vector<Cell>{Cell(15, 10)});
}

TEST(DeployTrap, HoldingSpaceStacksOneTrapPerCoolDownUnderTheAnteater) {
    World world;
    world.platform.held.insert(Key::Space);
    std::vector<double> placed_at;
    // 130 ticks of 0.1 s make 13 s, enough for traps at about 5 and 10 s but not for a third at
    // 15.
    for (int tick = 0; tick < 130; ++tick) {
        const std::size_t before = world.game.traps.size();
        world.game.deploy_trap();
        if (world.game.traps.size() > before) {
            placed_at.push_back(world.platform.clock - 1000.0);
        }
        world.platform.clock += 0.1;
    }
    ASSERT_EQ(placed_at.size(), 2U);
    EXPECT_NEAR(placed_at[0], 5.0, 0.11);
    // Adding 0.1 repeatedly gathers rounding errors, so a trap may come one tick late. The second
    // cool-down counts from the first trap, so two such delays can add up.
    EXPECT_NEAR(placed_at[1], 10.0, 0.21);
    EXPECT_EQ(cells_of(world.game.traps), (std::vector<Cell>{{15, 10}, {15, 10}}));
}

TEST(CreateTrap, PlacesAnywhereTheAnteaterStandsAndRestartsTheClock) {
    World world;
    world.game.anteater.x = 5;
    // Above the field, beyond the opening at (5, 0). No Space is held either: this method places
    // the trap without asking for conditions.
    world.game.anteater.y = -1;
    world.platform.clock = 2000.0;
    world.game.create_trap();
    EXPECT_EQ(cells_of(world.game.traps), std::vector<Cell>{Cell(5, -1)});
    EXPECT_EQ(world.game.trap_timer, 2000.0);
}

}  // namespace
}  // namespace kirbalush::testing
