// The program's whole life on a platform, shared by the game and the tests'
// seeded build of it.
#pragma once

#include <memory>

#include "api/platform.h"

namespace kirbalush {

// One game on the platform, or the complaint when there is none (standard
// input is not a terminal). Returns the exit status.
int play_program(std::unique_ptr<Platform> platform);

}  // namespace kirbalush
