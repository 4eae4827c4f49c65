// Eating, trapping and escaping: the only place where ants leave play.
#include <cstddef>
#include <vector>

#include "world/ant_eater_game.h"
#include "world/records.h"

namespace kirbalush {

void AntEaterGame::check_collisions() {
    // Eating comes first, so an ant under the anteater scores even on a trap
    // or on an escape line, and the trap stays.
    std::erase_if(ants, [this](const Ant& ant) {
        if (!lies_on(ant, anteater.x, anteater.y)) {
            return false;
        }
        ++score;
        return true;
    });

    // Each catch uses up the first trap record left on its cell, so traps
    // stacked on one cell catch one ant each and a used-up record is not
    // taken later in the pass. The records stay in the list until the pass
    // ends; used_up marks the ones already gone.
    std::vector<bool> used_up(traps.size(), false);
    const auto first_left_on = [&](int x, int y) -> std::ptrdiff_t {
        for (std::size_t j = 0; j < traps.size(); ++j) {
            if (!used_up[j] && lies_on(traps[j], x, y)) {
                return static_cast<std::ptrdiff_t>(j);
            }
        }
        return -1;
    };
    for (std::size_t i = 0; i < traps.size(); ++i) {
        if (used_up[i]) {
            continue;
        }
        const Trap taken = traps[i];
        for (auto ant = ants.begin(); ant != ants.end();) {
            if (!lies_on(*ant, taken.x, taken.y)) {
                ++ant;
                continue;
            }
            const std::ptrdiff_t record = first_left_on(taken.x, taken.y);
            if (record < 0) {
                // Every record on this cell is used up: without a trap left to
                // spring, the remaining ants here stay in play.
                break;
            }
            used_up[static_cast<std::size_t>(record)] = true;
            ++score;
            ant = ants.erase(ant);
        }
    }
    std::size_t kept = 0;
    for (std::size_t j = 0; j < traps.size(); ++j) {
        if (!used_up[j]) {
            traps[kept++] = traps[j];
        }
    }
    traps.resize(kept);

    // The escape lines are tested coordinate by coordinate, by equality, so
    // they reach past the field; an ant at x <= 0 and y <= 0 never meets one.
    std::erase_if(ants, [this](const Ant& ant) {
        return ant.x == 1 || ant.x == width - 2 || ant.y == 1 || ant.y == height - 2;
    });
}

}  // namespace kirbalush
