// Steering the anteater and the ants' wandering.
#include "world/ant_eater_game.h"
#include "world/records.h"

namespace kirbalush {

namespace {

// -1 halves to -1, 0 and 1 to 0: plain integer division would truncate -1
// toward zero and the ants would never move.
int halve_toward_minus_infinity(int value) {
    return value >= 0 ? value / 2 : (value - 1) / 2;
}

}  // namespace

void AntEaterGame::move_anteater(Direction direction) {
    int x = anteater.x;
    int y = anteater.y;
    switch (direction) {
    case Direction::Up:
        --y;
        break;
    case Direction::Down:
        ++y;
        break;
    case Direction::Left:
        --x;
        break;
    case Direction::Right:
        ++x;
        break;
    }
    // Only the target is tested, so an anteater standing on a wall can leave it.
    if (!any_on(walls, x, y)) {
        anteater.x = x;
        anteater.y = y;
    }
}

void AntEaterGame::update_ants() {
    for (Ant& ant : ants) {
        ant.x += halve_toward_minus_infinity(platform_.random_int(-1, 1));
        ant.y += halve_toward_minus_infinity(platform_.random_int(-1, 1));
    }
}

}  // namespace kirbalush
