// What a terminal or console reports, as events the key-state models and the
// key-mode negotiation understand.
#pragma once

#include <cstddef>

#include "api/platform.h"

namespace kirbalush {

inline constexpr std::size_t kKeyCount = static_cast<std::size_t>(kLastKey) + 1;

constexpr std::size_t key_index(Key key) {
    return static_cast<std::size_t>(key);
}

enum class InputKind {
    Press,
    Repeat,
    Release,
    Enter,  // a press of Enter: only the end prompt listens for it
    FocusIn,
    FocusOut,
    Interrupt,         // Ctrl+C reported as a key, not as a signal
    Suspend,           // Ctrl+Z reported as a key
    FlagsReply,        // CSI ? flags u: the keyboard protocol's flags, as the terminal has them
    DeviceAttributes,  // CSI ? ... c: the answer every terminal gives, last of any replies
};

struct InputEvent {
    InputKind kind = InputKind::Press;
    Key key = Key::Q;  // for Press, Repeat and Release
    int flags = 0;     // for FlagsReply
    bool operator==(const InputEvent&) const = default;
};

}  // namespace kirbalush
