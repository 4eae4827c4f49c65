// Program entry: the real platform, one game, and the exit status.
#include "program.h"
#include "system_platform.h"

int main() {
    // Creating the platform switches on colour output with automatic reset.
    return kirbalush::play_program(kirbalush::make_system_platform());
}
