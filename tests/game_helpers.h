// Small helpers to build exact games and read their state back.
#pragma once

#include <utility>
#include <vector>

#include "fake_platform.h"
#include "world/ant_eater_game.h"

namespace kirbalush::testing {

using Cell = std::pair<int, int>;

// A game on the real 30 x 20 field over a fake platform.
struct World {
    explicit World(int width = kFieldWidth, int height = kFieldHeight)
        : game(width, height, platform) {}
    FakePlatform platform;
    AntEaterGame game;
};

template <typename Record>
std::vector<Cell> cells_of(const std::vector<Record>& list) {
    std::vector<Cell> cells;
    cells.reserve(list.size());
    for (const Record& record : list) {
        cells.emplace_back(record.x, record.y);
    }
    return cells;
}

template <typename Record>
std::vector<Record> records_at(const std::vector<Cell>& cells) {
    std::vector<Record> records;
    for (const auto& [x, y] : cells) {
        Record record;
        record.x = x;
        record.y = y;
        records.push_back(record);
    }
    return records;
}

// Queues the random numbers that the set-up draws for exactly this field:
// anthills and walls as cells, ants as (anthill index, dx, dy).
struct AntStart {
    int anthill;
    int dx;
    int dy;
};

inline void script_field(FakePlatform& platform, const std::vector<Cell>& anthills,
                         const std::vector<AntStart>& ants, const std::vector<Cell>& walls) {
    for (const auto& [x, y] : anthills) {
        platform.queue({x, y});
    }
    for (const AntStart& ant : ants) {
        platform.queue({ant.anthill, ant.dx, ant.dy});
    }
    for (const auto& [x, y] : walls) {
        platform.queue({x, y});
    }
}

// A field of 4 anthills, 10 ants that start on them, and 5 inner walls, all
// well inside the escape lines; with still_ticks() the ants never move.
inline void script_quiet_field(FakePlatform& platform) {
    script_field(platform, {{5, 5}, {20, 5}, {5, 15}, {20, 15}},
                 {{0, 0, 0},
                  {1, 0, 0},
                  {2, 0, 0},
                  {3, 0, 0},
                  {0, 1, 1},
                  {1, 1, 1},
                  {2, 1, 1},
                  {3, 1, 1},
                  {0, -1, 0},
                  {1, 0, -1}},
                 {{8, 8}, {9, 8}, {10, 8}, {11, 8}, {12, 8}});
}

// Random numbers for ticks in which no ant moves.
inline void still_ticks(FakePlatform& platform, int ticks, int ants = kAntCount) {
    platform.queue(0, 2 * ants * ticks);
}

}  // namespace kirbalush::testing
