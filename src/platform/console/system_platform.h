// The real platform of the system the game was built for.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "api/platform.h"

namespace kirbalush {

// Switches on colour output with automatic reset and returns the platform,
// or nullptr when standard input is not a terminal: no key state can be had
// then, and a game nobody can steer or quit must not start. Chance is seeded
// by `seed` only in the tests' build of the game; the game itself never
// passes one.
std::unique_ptr<Platform> make_system_platform(std::optional<std::uint32_t> seed = std::nullopt);

// Writes one line of UTF-8 text to standard error so that it reads right on
// this system's terminal.
void write_error_line(std::string_view line);

}  // namespace kirbalush
