// The game object: all state of one game and every operation on it.
#pragma once

#include <vector>

#include "api/platform.h"

namespace kirbalush {

// Records are plain values: two records on the same cell with the same glyph
// are indistinguishable, which is what the removal rule relies on.
struct Anteater {
    int x = 0;
    int y = 0;
    char symbol = '^';
};

struct Ant {
    int x = 0;
    int y = 0;
    char symbol = '*';
};

struct Anthill {
    int x = 0;
    int y = 0;
    char symbol = 'O';
};

struct Wall {
    int x = 0;
    int y = 0;
    char symbol = '#';
};

struct Trap {
    int x = 0;
    int y = 0;
};

enum class Direction { Up, Down, Left, Right };

inline constexpr int kFieldWidth = 30;
inline constexpr int kFieldHeight = 20;
inline constexpr int kAnthillCount = 4;
inline constexpr int kAntCount = 10;
inline constexpr int kInnerWallCount = 5;
inline constexpr double kTrapCooldownSeconds = 5.0;
inline constexpr double kTickPauseSeconds = 0.1;

class AntEaterGame {
public:
    // Reads the clock once: the first trap's cool-down runs from here.
    AntEaterGame(int width, int height, Platform& platform);

    void create_anthills(int num_anthills);
    void create_ants(int num_ants);
    void create_outer_walls();
    void create_walls(int num_walls);
    void draw_game();
    void move_anteater(Direction direction);
    void update_ants();
    void create_trap();
    void deploy_trap();
    void check_collisions();
    // Introduction, set-up, the loop and the end screen. Throws EndOfInput
    // when input ends at either prompt.
    void run();

    int width;
    int height;
    Anteater anteater;
    std::vector<Ant> ants;
    std::vector<Anthill> anthills;
    std::vector<Wall> walls;
    std::vector<Trap> traps;
    int score = 0;
    double trap_timer;

private:
    // What is left of the trap cool-down, in seconds, from a fresh reading
    // of the clock: the rule and the timer line ask the same question.
    double trap_seconds_left();

    Platform& platform_;
};

}  // namespace kirbalush
