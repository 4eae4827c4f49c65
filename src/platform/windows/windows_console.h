// The game's console on Windows, over the console functions it is given.
#pragma once

#include <memory>

#include "console/console.h"
#include "windows/console_api.h"

namespace kirbalush {

// The console the game runs in, set up for the introduction; nullptr when
// standard input is not a console: without key records nobody could steer or
// quit. Only one console is open at a time.
std::unique_ptr<Console> open_windows_console(ConsoleApi& api);

// The same, whatever standard input is: a redirected input gives lines, not
// keys.
std::unique_ptr<Console> make_windows_console(ConsoleApi& api);

}  // namespace kirbalush
