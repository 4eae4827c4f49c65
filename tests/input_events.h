// Input events and control bytes as the platform tests write them.
#pragma once

#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>

#include "keys/input_event.h"

namespace kirbalush {

// As a failing test shows it.
inline void PrintTo(const InputEvent& event, std::ostream* out) {
    *out << "{kind " << static_cast<int>(event.kind);
    if (event.key) {
        *out << ", key " << static_cast<int>(*event.key);
    }
    *out << ", value " << event.value << "}";
}

}  // namespace kirbalush

namespace kirbalush::testing {

inline InputEvent press(Key key) {
    return {InputKind::Press, key};
}
inline InputEvent repeat(Key key) {
    return {InputKind::Repeat, key};
}
inline InputEvent release(Key key) {
    return {InputKind::Release, key};
}
// A key that came as plain text: by default q for Q, a space for Space.
inline InputEvent typed(Key key, char32_t code_point = 0) {
    if (code_point == 0) {
        code_point = key == Key::Space ? U' ' : U'q';
    }
    return {InputKind::Typed, key, static_cast<int>(code_point)};
}
// Text of no key the game plays with.
inline InputEvent text(char32_t code_point) {
    return {InputKind::Text, std::nullopt, static_cast<int>(code_point)};
}
// A control character typed.
inline InputEvent control(int byte) {
    return {InputKind::Control, std::nullopt, byte};
}
// An event that concerns no key.
inline InputEvent only(InputKind kind) {
    return {kind};
}
inline InputEvent flags_reply(int flags) {
    return {InputKind::FlagsReply, std::nullopt, flags};
}

inline constexpr InputEvent kAttributes{InputKind::DeviceAttributes};
inline constexpr InputEvent kEnter{InputKind::Enter};
inline constexpr InputEvent kFocusOut{InputKind::FocusOut};

// The parts one after another, as the platform writes them.
inline std::string cat(std::initializer_list<std::string_view> parts) {
    std::string joined;
    for (const std::string_view part : parts) {
        joined += part;
    }
    return joined;
}

}  // namespace kirbalush::testing
