// Leaving traps under the anteater, once per cool-down.
#include "world/ant_eater_game.h"

namespace kirbalush {

double AntEaterGame::trap_seconds_left() {
    return kTrapCooldownSeconds - (platform_.now() - trap_timer);
}

void AntEaterGame::deploy_trap() {
    const double trap_timer_remaining = trap_seconds_left();
    // Space is asked every tick, even while the cool-down runs, so a press
    // made during the cool-down is consumed there and not remembered for later.
    const bool space_held = platform_.is_held(Key::Space);
    if (space_held && trap_timer_remaining <= 0) {
        create_trap();
    }
}

void AntEaterGame::create_trap() {
    traps.push_back(Trap{anteater.x, anteater.y});
    trap_timer = platform_.now();
}

}  // namespace kirbalush
