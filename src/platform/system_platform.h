// The real platform of the system the game was built for.
#pragma once

#include <memory>

#include "platform/platform.h"

namespace kirbalush {

// Switches on colour output with automatic reset and returns the platform,
// or nullptr when standard input is not a terminal: no key state can be had
// then, and a game nobody can steer or quit must not start.
std::unique_ptr<Platform> make_system_platform();

}  // namespace kirbalush
