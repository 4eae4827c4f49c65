// What a finished control sequence from the terminal means: the legacy
// arrows, the keyboard protocol's keys with their modifiers and event types,
// focus changes and the answers to the game's questions.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "keys/input_event.h"

namespace kirbalush {

// The arrow an ESC [ or ESC O sequence ends with, if any.
std::optional<Key> arrow_for_final(char final_byte);

// Appends the events of CSI `params` `final_byte`; nothing for a sequence
// that is no input the game knows.
void csi_events(std::string_view params, char final_byte, std::vector<InputEvent>& events);

}  // namespace kirbalush
