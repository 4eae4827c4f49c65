// Program entry: the real platform, one game, and the exit status.
#include "console/system_platform.h"
#include "game_flow/program.h"

int main() {
    // Creating the platform switches on colour output with automatic reset.
    return kirbalush::play_program(kirbalush::make_system_platform());
}
