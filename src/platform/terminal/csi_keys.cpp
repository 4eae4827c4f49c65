// What a finished control sequence from the terminal means.
#include "terminal/csi_keys.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace kirbalush {

namespace {

// Modifier bits after subtracting 1 from the reported value. Shift and the
// lock keys do not change which key the player means.
constexpr int kShift = 1;
constexpr int kCtrl = 4;
constexpr int kCapsLock = 64;
constexpr int kNumLock = 128;
constexpr int kIgnoredModifiers = kShift | kCapsLock | kNumLock;

constexpr int kSpaceCode = 32;
constexpr int kLatinQ = 113;
constexpr int kLatinShiftedQ = 81;            // older terminals report the shifted code
constexpr int kCyrillicShortI = 1081;         // й, on the Q key of the Russian layout
constexpr int kCyrillicCapitalShortI = 1049;  // Й
// The Russian layout's letters, а to я, by the Latin letter or sign on the
// same key of a US keyboard: a terminal that reports no base-layout key
// still names the key Ctrl was pressed with.
constexpr int kCyrillicSmallA = 1072;
constexpr int kCyrillicCapitalA = 1040;
constexpr std::string_view kLatinOfCyrillic = "f,dult;pbqrkvyjghcnea[wxio]sm'.z";
constexpr int kDelete = 127;
constexpr int kKeypadLeft = 57417;
constexpr int kKeypadRight = 57418;
constexpr int kKeypadUp = 57419;
constexpr int kKeypadDown = 57420;
constexpr int kEnterCode = 13;
// The codes the protocol gives keys that type no text, in Unicode's private
// use area.
constexpr int kFirstFunctionalKey = 57344;
constexpr int kLastFunctionalKey = 63743;
constexpr int kLastCodePoint = 0x10ffff;
constexpr int kKeypadEnter = 57414;

// A parameter field split at ':' into at most three numbers; an absent or
// empty number is -1.
using Field = std::array<int, 3>;

std::vector<Field> parse_fields(std::string_view params) {
    std::vector<Field> fields(1, Field{-1, -1, -1});
    std::size_t sub = 0;
    for (const char c : params) {
        if (c == ';') {
            fields.push_back(Field{-1, -1, -1});
            sub = 0;
        } else if (c == ':') {
            ++sub;
        } else if (c >= '0' && c <= '9' && sub < 3) {
            int& number = fields.back()[sub];
            constexpr int kLargest = 10'000'000;
            number = number < 0 ? 0 : number;
            number = number >= kLargest ? kLargest : number * 10 + (c - '0');
        }
    }
    return fields;
}

int field_value(const std::vector<Field>& fields, std::size_t index, std::size_t sub, int absent) {
    if (index >= fields.size() || fields[index][sub] < 0) {
        return absent;
    }
    return fields[index][sub];
}

std::optional<Key> key_for_code(int code, int base_code) {
    if (code == kLatinQ || code == kLatinShiftedQ || code == kCyrillicShortI ||
        code == kCyrillicCapitalShortI || base_code == kLatinQ) {
        return Key::Q;
    }
    switch (code) {
    case kSpaceCode:
        return Key::Space;
    case kKeypadUp:
        return Key::Up;
    case kKeypadDown:
        return Key::Down;
    case kKeypadLeft:
        return Key::Left;
    case kKeypadRight:
        return Key::Right;
    default:
        return std::nullopt;
    }
}

// A release always counts, whatever modifiers came with it, so a key let go
// while Ctrl is down does not stay held. A press or repeat with Ctrl, Alt or
// the like is some other command, not the game's key.
void key_event(Key key, int modifiers_field, int event_type, std::vector<InputEvent>& events) {
    const int modifiers = (modifiers_field > 0 ? modifiers_field : 1) - 1;
    switch (event_type) {
    case 3:
        events.push_back({InputKind::Release, key});
        return;
    case 1:
    case 2:
        if ((modifiers & ~kIgnoredModifiers) == 0) {
            events.push_back({event_type == 1 ? InputKind::Press : InputKind::Repeat, key});
        }
        return;
    default:
        return;
    }
}

// The key Ctrl was pressed with, as a legacy terminal would name it: the
// key's own character where it is ASCII, else the base-layout key, else the
// Latin key under a Russian letter.
int latin_key(int code, int base_code) {
    if (code >= 0 && code < 0x80) {
        return code;
    }
    if (base_code >= 0) {
        return base_code;
    }
    const int letters = static_cast<int>(kLatinOfCyrillic.size());
    for (const int first : {kCyrillicSmallA, kCyrillicCapitalA}) {
        if (code >= first && code < first + letters) {
            return kLatinOfCyrillic[static_cast<std::size_t>(code - first)];
        }
    }
    return -1;
}

// The byte a legacy terminal sends for Ctrl and the key, if it sends one.
std::optional<int> control_byte(int key) {
    if (key >= 'a' && key <= 'z') {
        return key - 'a' + 1;
    }
    if (key >= '@' && key <= '_') {  // @, A to Z as older terminals report them, [ \ ] ^ _
        return key - '@';
    }
    switch (key) {
    case ' ':
    case '2':
        return 0;
    case '3':
        return '[' - '@';
    case '4':
        return '\\' - '@';
    case '5':
        return ']' - '@';
    case '6':
        return '^' - '@';
    case '7':
    case '/':
        return '_' - '@';
    case '8':
    case '?':
        return kDelete;
    default:
        return std::nullopt;
    }
}

// A key reported by its code (CSI ... u): the game's keys, Enter, and the
// control characters, which the protocol takes from the line discipline.
void code_event(const std::vector<Field>& fields, int modifiers, int event_type,
                std::vector<InputEvent>& events) {
    const int code = field_value(fields, 0, 0, -1);
    const int base_code = field_value(fields, 0, 2, -1);
    const int held_modifiers = (modifiers > 0 ? modifiers : 1) - 1;
    const bool ctrl_only = (held_modifiers & ~kIgnoredModifiers) == kCtrl;
    if (ctrl_only && event_type != 3) {
        if (const auto byte = control_byte(latin_key(code, base_code))) {
            events.push_back({InputKind::Control, std::nullopt, *byte});
        }
        return;
    }
    if (code == kEnterCode || code == kKeypadEnter) {
        if (event_type != 3 && (held_modifiers & ~kIgnoredModifiers) == 0) {
            events.push_back({InputKind::Enter});
        }
        return;
    }
    if (const auto key = key_for_code(code, base_code)) {
        key_event(*key, modifiers, event_type, events);
        return;
    }
    // Any other key that types text, pressed with no more than Shift: a
    // prompt's line takes it. The protocol's own keys (the private use
    // area) type none.
    const int shifted = field_value(fields, 0, 1, -1);
    const int text = (held_modifiers & kShift) != 0 && shifted > 0 ? shifted : code;
    if ((event_type == 1 || event_type == 2) && (held_modifiers & ~kIgnoredModifiers) == 0 &&
        text >= ' ' && text != kDelete && text <= kLastCodePoint &&
        (text < kFirstFunctionalKey || text > kLastFunctionalKey)) {
        events.push_back({InputKind::Text, std::nullopt, text});
    }
}

// The terminal's answers: the keyboard flags, the device attributes.
void answer_event(std::string_view params, char final_byte, std::vector<InputEvent>& events) {
    const std::vector<Field> fields = parse_fields(params);
    if (final_byte == 'u') {
        events.push_back({InputKind::FlagsReply, std::nullopt, field_value(fields, 0, 0, 0)});
    } else if (final_byte == 'c') {
        events.push_back({InputKind::DeviceAttributes});
    }
}

}  // namespace

std::optional<Key> arrow_for_final(char final_byte) {
    switch (final_byte) {
    case 'A':
        return Key::Up;
    case 'B':
        return Key::Down;
    case 'C':
        return Key::Right;
    case 'D':
        return Key::Left;
    default:
        return std::nullopt;
    }
}

void csi_events(std::string_view params, char final_byte, std::vector<InputEvent>& events) {
    if (!params.empty() && params.front() == '?') {
        answer_event(params.substr(1), final_byte, events);
        return;
    }
    // Other private markers (<, =, >) and intermediate bytes are no key events.
    for (const char c : params) {
        if (c < '0' || c > ';') {
            return;
        }
    }

    if (params.empty() && final_byte == 'I') {
        events.push_back({InputKind::FocusIn});
        return;
    }
    if (params.empty() && final_byte == 'O') {
        events.push_back({InputKind::FocusOut});
        return;
    }

    const std::vector<Field> fields = parse_fields(params);
    const int modifiers = field_value(fields, 1, 0, 1);
    const int event_type = field_value(fields, 1, 1, 1);

    if (const auto arrow = arrow_for_final(final_byte)) {
        key_event(*arrow, modifiers, event_type, events);
        return;
    }
    if (final_byte != 'u') {
        return;
    }

    code_event(fields, modifiers, event_type, events);
}

}  // namespace kirbalush
