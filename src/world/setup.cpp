// Construction and the set-up of a fresh field.
#include <cassert>

#include "world/ant_eater_game.h"
#include "world/records.h"

namespace kirbalush {

AntEaterGame::AntEaterGame(int width, int height, Platform& platform)
    : width(width),
      height(height),
      anteater{width / 2, height / 2},
      trap_timer(platform.now()),
      platform_(platform) {}

void AntEaterGame::create_anthills(int num_anthills) {
    for (int i = 0; i < num_anthills; ++i) {
        const int x = platform_.random_int(1, width - 2);
        const int y = platform_.random_int(1, height - 2);
        anthills.push_back(Anthill{x, y});
    }
}

void AntEaterGame::create_ants(int num_ants) {
    assert(!anthills.empty());
    const int last = static_cast<int>(anthills.size()) - 1;
    for (int i = 0; i < num_ants; ++i) {
        const Anthill& home = anthills[static_cast<std::size_t>(platform_.random_int(0, last))];
        const int x = home.x + platform_.random_int(-1, 1);
        const int y = home.y + platform_.random_int(-1, 1);
        ants.push_back(Ant{x, y});
    }
}

void AntEaterGame::create_outer_walls() {
    for (int x = 0; x < width; ++x) {
        walls.push_back(Wall{x, 0});
        walls.push_back(Wall{x, height - 1});
    }
    // The corners are appended a second time here on purpose: removing the
    // openings below then takes away only one of the two entries at (0, 0) and
    // (0, height - 1), and the left corners stay walls.
    for (int y = 0; y < height; ++y) {
        walls.push_back(Wall{0, y});
        walls.push_back(Wall{width - 1, y});
    }
    for (int i = 0; i < width / 5; ++i) {
        remove_first(walls, Wall{5 * i, 0});
        remove_first(walls, Wall{5 * i, height - 1});
    }
}

void AntEaterGame::create_walls(int num_walls) {
    for (int i = 0; i < num_walls; ++i) {
        const int x = platform_.random_int(1, width - 2);
        const int y = platform_.random_int(1, height - 2);
        walls.push_back(Wall{x, y});
    }
}

}  // namespace kirbalush
