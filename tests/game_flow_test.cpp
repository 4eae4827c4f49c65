// The whole game through run(): introduction, ticks and end screens.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "game_flow/end_of_input.h"
#include "game_helpers.h"
#include "introduction.h"

namespace kirbalush::testing {
namespace {

// What the fake shows up to the first Enter: the prompt gets its reset too.
const std::string kIntroductionShown = introduction_written() + "\x1b[0m";

const std::string kLoss = "\x1b[37mИгра окончена! Вы проиграли. Нажмите Enter для выхода.\x1b[0m";

std::string win(int score) {
    return "\x1b[37mИгра окончена! Победа! Ваши очки: " + std::to_string(score) +
           ". Нажмите Enter для выхода.\x1b[0m";
}

int frames_in(const std::string& output) {
    int count = 0;
    for (std::size_t at = output.find("Очки: "); at != std::string::npos;
         at = output.find("Очки: ", at + 1)) {
        ++count;
    }
    return count;
}

std::string named(const std::set<Key>& keys) {
    constexpr const char* kNames[] = {"Q", "Up", "Down", "Left", "Right", "Space"};
    std::string names;
    for (const Key key : keys) {
        names += names.empty() ? "" : "+";
        names += kNames[static_cast<std::size_t>(key)];
    }
    return names.empty() ? "none" : names;
}

bool ends_with(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(Run, ShowsTheIntroductionThenOneFrameAndTheLossMessageWhenQIsHeldAtOnce) {
    World world;
    script_quiet_field(world.platform);
    world.platform.keys_by_tick = {{Key::Q, Key::Up}};

    world.game.run();

    const std::string& out = world.platform.output;
    ASSERT_EQ(out.rfind(kIntroductionShown, 0), 0U) << out.substr(0, 200);
    EXPECT_EQ(frames_in(out), 1);
    EXPECT_TRUE(ends_with(out, "Таймер ловушки: 5 сек\n\x1b[0m" + kLoss));
    // Q ends the tick before anything moves or any number is drawn.
    EXPECT_EQ(Cell(world.game.anteater.x, world.game.anteater.y), Cell(15, 10));
    EXPECT_EQ(world.platform.randoms_left(), 0U);
    EXPECT_EQ(world.platform.sleeps, 0);
    EXPECT_EQ(world.game.walls.size(), 88U + kInnerWallCount);
}

TEST(Run, BeginsPlayAfterTheStartPromptAndTheEndScreenBeforeTheEndPrompt) {
    World world;
    script_quiet_field(world.platform);
    world.platform.keys_by_tick = {{Key::Q}};

    world.game.run();

    std::vector<std::string> phases_and_prompts;
    for (const std::string& call : world.platform.calls) {
        if (call == "prompt" || call == "play" || call == "end screen") {
            phases_and_prompts.push_back(call);
        }
    }
    EXPECT_EQ(phases_and_prompts,
              (std::vector<std::string>{"prompt", "play", "end screen", "prompt"}));
    // Nothing of play comes before play begins.
    const auto play = std::find(world.platform.calls.begin(), world.platform.calls.end(), "play");
    EXPECT_EQ(std::find(world.platform.calls.begin(), play, "clear"), play);
}

TEST(Run, TakesOneArrowPerTickUpBeforeDownBeforeLeftBeforeRight) {
    struct Case {
        std::set<Key> keys;
        Cell expected;
    };
    // Every set of arrows a player can hold at once.
    const Case cases[] = {
        {{}, {15, 10}},
        {{Key::Up}, {15, 9}},
        {{Key::Down}, {15, 11}},
        {{Key::Left}, {14, 10}},
        {{Key::Right}, {16, 10}},
        {{Key::Up, Key::Down}, {15, 9}},
        {{Key::Up, Key::Left}, {15, 9}},
        {{Key::Up, Key::Right}, {15, 9}},
        {{Key::Down, Key::Left}, {15, 11}},
        {{Key::Down, Key::Right}, {15, 11}},
        {{Key::Left, Key::Right}, {14, 10}},
        {{Key::Up, Key::Down, Key::Left}, {15, 9}},
        {{Key::Up, Key::Down, Key::Right}, {15, 9}},
        {{Key::Up, Key::Left, Key::Right}, {15, 9}},
        {{Key::Down, Key::Left, Key::Right}, {15, 11}},
        {{Key::Up, Key::Down, Key::Left, Key::Right}, {15, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(named(c.keys));
        World world;
        script_quiet_field(world.platform);
        still_ticks(world.platform, 1);
        world.platform.keys_by_tick = {c.keys, {Key::Q}};
        world.game.run();
        EXPECT_EQ(Cell(world.game.anteater.x, world.game.anteater.y), c.expected);
        EXPECT_EQ(world.platform.sleeps, 1);
    }
}

TEST(Run, QHeldEndsTheTickBeforeAnyArrowOrSpaceActs) {
    const Key keys[] = {Key::Up, Key::Down, Key::Left, Key::Right, Key::Space};
    // Every set of the other keys held together with Q.
    for (unsigned mask = 0; mask < 32; ++mask) {
        std::set<Key> held = {Key::Q};
        for (unsigned bit = 0; bit < 5; ++bit) {
            if ((mask & (1U << bit)) != 0) {
                held.insert(keys[bit]);
            }
        }
        SCOPED_TRACE(named(held));
        World world;
        script_quiet_field(world.platform);
        world.platform.clock += 6.0;  // a trap would be allowed
        world.platform.keys_by_tick = {held};
        world.game.run();
        EXPECT_EQ(Cell(world.game.anteater.x, world.game.anteater.y), Cell(15, 10));
        EXPECT_TRUE(world.game.traps.empty());
        EXPECT_EQ(world.platform.randoms_left(), 0U);
    }
}

TEST(Run, AnArrowTappedWhileAnotherWinsIsSpentInThatTick) {
    struct Case {
        Key held;
        Key tapped;
        Cell expected;
    };
    // Every arrow is asked every tick, so the tap is used up where it lost;
    // asked only when the ones before it are not held, it would be kept and
    // step the anteater a tick after the winner was let go.
    const Case cases[] = {
        {Key::Up, Key::Down, {15, 9}},     {Key::Up, Key::Left, {15, 9}},
        {Key::Up, Key::Right, {15, 9}},    {Key::Down, Key::Left, {15, 11}},
        {Key::Down, Key::Right, {15, 11}}, {Key::Left, Key::Right, {14, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(named({c.held}) + " held, " + named({c.tapped}) + " tapped");
        World world;
        script_quiet_field(world.platform);
        still_ticks(world.platform, 2);
        world.platform.keys_by_tick = {{c.held}, {}, {Key::Q}};
        world.platform.taps_by_tick = {{c.tapped}};
        world.game.run();
        EXPECT_EQ(Cell(world.game.anteater.x, world.game.anteater.y), c.expected);
    }
}

TEST(Run, AnArrowTappedBetweenTicksStepsOnceInTheNextTick) {
    World world;
    script_quiet_field(world.platform);
    still_ticks(world.platform, 2);
    world.platform.keys_by_tick = {{}, {}, {Key::Q}};
    world.platform.taps_by_tick = {{}, {Key::Left}};
    world.game.run();
    EXPECT_EQ(Cell(world.game.anteater.x, world.game.anteater.y), Cell(14, 10));
}

TEST(Run, EndsWithoutAnotherFrameWhenTheLastAntIsGone) {
    struct Case {
        const char* name;
        Cell anthill;
        std::string end_prompt;
    };
    const Case cases[] = {
        // Every ant starts on an escape line and is lost in the first tick.
        {"all ants escape", {2, 2}, kLoss},
        // Every ant starts under the anteater and is eaten in the first tick.
        {"all ants eaten", {15, 10}, win(10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        const int offset = c.anthill == Cell(2, 2) ? -1 : 0;
        script_field(world.platform, std::vector<Cell>(4, c.anthill),
                     std::vector<AntStart>(10, AntStart{0, offset, offset}),
                     std::vector<Cell>(5, Cell{8, 8}));
        still_ticks(world.platform, 1);
        world.platform.keys_by_tick = {{}};

        world.game.run();

        const std::string& out = world.platform.output;
        EXPECT_EQ(frames_in(out), 1);
        // The last frame shows the state from before the final tick's rules.
        EXPECT_NE(out.find("Очки: 0\n"), std::string::npos);
        EXPECT_TRUE(ends_with(out, "сек\n\x1b[0m" + c.end_prompt)) << out.substr(out.size() - 200);
        EXPECT_EQ(world.platform.sleeps, 0);
    }
}

// Ten ants on the anthills' own cells, one on the first anthill and three on
// each other: the ant a test moves is the first one.
const std::vector<AntStart> kOneAntOnTheFirstAnthill = {
    {0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {2, 0, 0},
    {2, 0, 0}, {2, 0, 0}, {3, 0, 0}, {3, 0, 0}, {3, 0, 0},
};

TEST(Run, QuittingAfterACatchShowsTheWinMessageWithTheScore) {
    World world;
    script_field(world.platform, {{15, 9}, {5, 5}, {5, 15}, {20, 15}}, kOneAntOnTheFirstAnthill,
                 std::vector<Cell>(5, Cell{8, 8}));
    still_ticks(world.platform, 1);
    world.platform.keys_by_tick = {{Key::Up}, {Key::Q}};

    world.game.run();

    const std::string& out = world.platform.output;
    EXPECT_EQ(frames_in(out), 2);
    EXPECT_NE(out.find("Очки: 1\n"), std::string::npos);
    EXPECT_TRUE(ends_with(out, win(1)));
    EXPECT_EQ(world.game.ants.size(), 9U);
}

TEST(Run, AntsWanderAfterTheAnteaterStepsAndTheCollisionsSeeWhereBothNowStand) {
    struct Case {
        const char* name;
        Cell ant;            // the one ant that moves, first in the list
        Cell wander;         // the numbers its step draws for x and y: -1 steps, 0 stays
        std::set<Key> keys;  // held in the first tick; Q in the second
        std::string end_prompt;
        std::vector<Cell> traps;
    };
    const Case cases[] = {
        // Ants wander before the collision pass, so this one scores in the
        // tick it arrives, and the Q in the next tick shows a win.
        {"an ant steps onto the anteater", {16, 10}, {-1, 0}, {}, win(1), {}},
        {"an ant steps off the anteater", {15, 10}, {-1, 0}, {}, kLoss, {}},
        {"the anteater and an ant step onto one cell", {17, 10}, {-1, 0}, {Key::Right}, win(1), {}},
        // The trap is laid where the anteater has stepped, not where it stood.
        {"an ant steps onto the cell the anteater left with Space held",
         {15, 11},
         {0, -1},
         {Key::Right, Key::Space},
         kLoss,
         {{16, 10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        script_field(world.platform, {c.ant, {5, 5}, {5, 15}, {20, 15}}, kOneAntOnTheFirstAnthill,
                     std::vector<Cell>(5, Cell{8, 8}));
        world.platform.queue({c.wander.first, c.wander.second});
        still_ticks(world.platform, 1, kAntCount - 1);
        world.platform.keys_by_tick = {c.keys, {Key::Q}};
        world.platform.clock += 6.0;  // a trap would be allowed

        world.game.run();

        EXPECT_TRUE(ends_with(world.platform.output, c.end_prompt))
            << world.platform.output.substr(world.platform.output.size() - 120);
        EXPECT_EQ(cells_of(world.game.traps), c.traps);
        EXPECT_EQ(world.platform.randoms_left(), 0U);
    }
}

TEST(Run, ALongReadOfTheIntroductionAllowsATrapInTheFirstTick) {
    World world;
    script_quiet_field(world.platform);
    still_ticks(world.platform, 1);
    world.platform.keys_by_tick = {{Key::Space}, {Key::Q}};
    world.platform.clock += 6.0;  // time spent on the introduction

    world.game.run();

    EXPECT_EQ(cells_of(world.game.traps), std::vector<Cell>{Cell(15, 10)});
    const std::string& out = world.platform.output;
    EXPECT_NE(out.find("Таймер ловушки: 0 сек"), std::string::npos);
    EXPECT_NE(out.find("Таймер ловушки: 4 сек"), std::string::npos);
}

TEST(Run, SleepsATenthOfASecondAfterEachTickThatDoesNotEndTheGame) {
    World world;
    script_quiet_field(world.platform);
    still_ticks(world.platform, 3);
    world.platform.keys_by_tick = {{}, {}, {}, {Key::Q}};
    const double start = world.platform.clock;

    world.game.run();

    EXPECT_EQ(world.platform.sleeps, 3);
    EXPECT_NEAR(world.platform.clock - start, 0.3, 1e-9);
    EXPECT_EQ(frames_in(world.platform.output), 4);
}

TEST(Run, EndOfInputAtAPromptEndsTheGameAtOnce) {
    {
        SCOPED_TRACE("at the introduction: the game never starts");
        World world;
        world.platform.prompt_answers = {false};
        EXPECT_THROW(world.game.run(), EndOfInput);
        EXPECT_EQ(world.platform.output, kIntroductionShown);
        EXPECT_EQ(std::count(world.platform.calls.begin(), world.platform.calls.end(), "random"),
                  0);
    }
    {
        SCOPED_TRACE("at the end screen");
        World world;
        script_quiet_field(world.platform);
        world.platform.keys_by_tick = {{Key::Q}};
        world.platform.prompt_answers = {true, false};
        EXPECT_THROW(world.game.run(), EndOfInput);
        EXPECT_TRUE(ends_with(world.platform.output, kLoss));
    }
}

}  // namespace
}  // namespace kirbalush::testing
