// Console input records to key events, on Windows.
#pragma once

#include <windows.h>

#include <vector>

#include "keys/input_event.h"

namespace kirbalush {

// Appends the key events of one console input record: key-down records as
// presses (auto-repeat sends more of them), key-up records as releases, a
// key-down of Enter, and focus changes. Keys are matched by virtual key, so Q
// works in any layout.
void translate_console_record(const INPUT_RECORD& record, std::vector<InputEvent>& events);

}  // namespace kirbalush
