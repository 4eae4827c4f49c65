// What a terminal or console reports, as events the key-state models and the
// key-mode negotiation understand.
#pragma once

#include <cstddef>
#include <optional>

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
    // A key that came as plain text where the terminal reports presses and
    // releases as escape codes: pasted text, or an input method's. No
    // release of it will ever come, so it is a tap. Its value is the
    // character (a code point).
    Typed,
    // Text of no key the game plays with (value: its code point): only a
    // prompt's line takes it.
    Text,
    Enter,  // a press of Enter: only the prompts listen for it
    FocusIn,
    FocusOut,
    // A control character typed (value: its byte, as the line discipline
    // would have seen it), legacy or reported as Ctrl and a key. What it
    // means (interrupt, quit, suspend, end of input) is for the terminal's
    // own modes to say.
    Control,
    EndOfInput,        // the end-of-input character, typed at a prompt
    FlagsReply,        // CSI ? flags u: the keyboard protocol's flags, as the terminal has them
    DeviceAttributes,  // CSI ? ... c: the answer every terminal gives, last of any replies
};

// Whether events of the kind name a key.
constexpr bool names_key(InputKind kind) {
    return kind == InputKind::Press || kind == InputKind::Repeat || kind == InputKind::Release ||
           kind == InputKind::Typed;
}

struct InputEvent {
    InputKind kind = InputKind::Press;
    // The key, for the kinds that name one (names_key), and none for the rest.
    std::optional<Key> key = std::nullopt;
    // The flags of a FlagsReply, the byte of a Control, the code point of a
    // Typed or a Text.
    int value = 0;
    bool operator==(const InputEvent&) const = default;
};

}  // namespace kirbalush
