// Console input records to key events, on Windows.
#include "windows/windows_keys.h"

#include <optional>

namespace kirbalush {

namespace {

// Windows gives letter keys the code of their capital, so 'Q' matches with or without Shift; a key
// the game has no use for yields nullopt, which the caller drops.
std::optional<Key> key_for_virtual_key(WORD virtual_key) {
    switch (virtual_key) {
    case VK_UP:
        return Key::Up;
    case VK_DOWN:
        return Key::Down;
    case VK_LEFT:
        return Key::Left;
    case VK_RIGHT:
        return Key::Right;
    case VK_SPACE:
        return Key::Space;
    case 'Q':
        return Key::Q;
    default:
        return std::nullopt;
    }
}

// Shift and Caps Lock are left out of the mask, so they do not block a press.
constexpr DWORD kCommandModifiers =
    LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED | LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED;

}  // namespace

void translate_console_record(const INPUT_RECORD& record, std::vector<InputEvent>& events) {
    if (record.EventType == FOCUS_EVENT) {
        events.push_back(
            {record.Event.FocusEvent.bSetFocus ? InputKind::FocusIn : InputKind::FocusOut});
        return;
    }
    if (record.EventType != KEY_EVENT) {
        return;
    }
    const KEY_EVENT_RECORD& key_event = record.Event.KeyEvent;
    if (key_event.wVirtualKeyCode == VK_RETURN) {
        if (key_event.bKeyDown && (key_event.dwControlKeyState & kCommandModifiers) == 0) {
            events.push_back({InputKind::Enter});
        }
        return;
    }
    const auto key = key_for_virtual_key(key_event.wVirtualKeyCode);
    if (!key) {
        // A key the game does not play with, which types text: a prompt's
        // line takes it.
        const auto character = static_cast<int>(key_event.uChar.UnicodeChar);
        if (key_event.bKeyDown && character >= ' ' &&
            (key_event.dwControlKeyState & kCommandModifiers) == 0) {
            events.push_back({InputKind::Text, std::nullopt, character});
        }
        return;
    }
    if (!key_event.bKeyDown) {
        // A release counts whatever else is held, so no key stays stuck.
        events.push_back({InputKind::Release, *key});
    } else if ((key_event.dwControlKeyState & kCommandModifiers) == 0) {
        // With the character it types, for a prompt's line to echo.
        events.push_back({InputKind::Press, *key, static_cast<int>(key_event.uChar.UnicodeChar)});
    }
}

}  // namespace kirbalush
