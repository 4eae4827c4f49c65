// Writing to the console on Windows.
#pragma once

#include <windows.h>

#include <string_view>

#include "windows/console_api.h"

namespace kirbalush {

// Writes the UTF-8 text as one piece: as UTF-16 to a console (`is_console`),
// whatever its code page, and as the UTF-8 bytes to anything else.
void write_to(ConsoleApi& api, HANDLE handle, bool is_console, std::string_view utf8);

}  // namespace kirbalush
