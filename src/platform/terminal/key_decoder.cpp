// Terminal input bytes to key events.
#include "terminal/key_decoder.h"

#include <array>
#include <cstddef>
#include <optional>

namespace kirbalush {

namespace {

constexpr unsigned char kEsc = 0x1b;
constexpr unsigned char kCtrlC = 0x03;
constexpr unsigned char kCtrlZ = 0x1a;
constexpr unsigned char kCarriageReturn = 0x0d;
constexpr unsigned char kLineFeed = 0x0a;
// Longer parameter strings are no key the game knows; the cap keeps a stream
// of garbage from growing the buffer without bound.
constexpr std::size_t kLongestParams = 64;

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
constexpr int kLatinC = 99;
constexpr int kLatinZ = 122;
constexpr int kCyrillicEs = 1089;  // с, on the C key
constexpr int kCyrillicYa = 1103;  // я, on the Z key
constexpr int kKeypadLeft = 57417;
constexpr int kKeypadRight = 57418;
constexpr int kKeypadUp = 57419;
constexpr int kKeypadDown = 57420;
constexpr int kEnterCode = 13;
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

}  // namespace

void KeyDecoder::feed(std::string_view bytes, std::vector<InputEvent>& events) {
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        switch (state_) {
        case State::Ground:
            ground(byte, events);
            break;
        case State::Escape:
            if (byte == '[') {
                params_.clear();
                state_ = State::Csi;
            } else if (byte == 'O') {
                state_ = State::Ss3;
            } else if (byte != kEsc) {
                // ESC before an ordinary key is Alt+key: the key still counts.
                state_ = State::Ground;
                ground(byte, events);
            }
            break;
        case State::Csi:
            if (byte >= 0x20 && byte <= 0x3f) {
                params_ += static_cast<char>(byte);
                if (params_.size() > kLongestParams) {
                    state_ = State::CsiOverlong;
                }
            } else if (byte >= 0x40 && byte <= 0x7e) {
                state_ = State::Ground;
                dispatch_csi(static_cast<char>(byte), events);
            } else {
                // A control byte cuts the sequence short; it is input of its own.
                state_ = State::Ground;
                ground(byte, events);
            }
            break;
        case State::CsiOverlong:
            if (byte >= 0x40 && byte <= 0x7e) {
                state_ = State::Ground;
            } else if (byte < 0x20 || byte > 0x7e) {
                state_ = State::Ground;
                ground(byte, events);
            }
            break;
        case State::Ss3:
            state_ = State::Ground;
            if (const auto arrow = arrow_for_final(static_cast<char>(byte))) {
                events.push_back({InputKind::Press, *arrow});
            } else if (byte == 'M') {
                events.push_back({InputKind::Enter});  // keypad Enter in application mode
            } else if (byte < 0x20) {
                ground(byte, events);
            }
            break;
        case State::Utf8:
            if ((byte & 0xc0) == 0x80) {
                code_point_ = (code_point_ << 6) | (byte & 0x3f);
                if (--utf8_left_ == 0) {
                    state_ = State::Ground;
                    // An overlong form of q or of a space must not sneak in as
                    // the key. Surrogates and code points past Unicode's end
                    // are malformed too, but none of them is a key.
                    if (code_point_ >= utf8_smallest_) {
                        character(code_point_, events);
                    }
                }
            } else {
                state_ = State::Ground;
                ground(byte, events);
            }
            break;
        }
    }
}

void KeyDecoder::ground(unsigned char byte, std::vector<InputEvent>& events) {
    if (byte == kEsc) {
        state_ = State::Escape;
    } else if (byte >= 0xc2 && byte <= 0xdf) {
        code_point_ = byte & 0x1f;
        utf8_smallest_ = 0x80;
        utf8_left_ = 1;
        state_ = State::Utf8;
    } else if (byte >= 0xe0 && byte <= 0xef) {
        code_point_ = byte & 0x0f;
        utf8_smallest_ = 0x800;
        utf8_left_ = 2;
        state_ = State::Utf8;
    } else if (byte >= 0xf0 && byte <= 0xf4) {
        code_point_ = byte & 0x07;
        utf8_smallest_ = 0x10000;
        utf8_left_ = 3;
        state_ = State::Utf8;
    } else if (byte == kCarriageReturn || byte == kLineFeed) {
        events.push_back({InputKind::Enter});
    } else if (byte == kCtrlC) {
        events.push_back({InputKind::Interrupt});
    } else if (byte == kCtrlZ) {
        events.push_back({InputKind::Suspend});
    } else if (byte < 0x80) {
        character(byte, events);
    }
}

void KeyDecoder::character(char32_t code_point, std::vector<InputEvent>& events) {
    if (code_point == U'q' || code_point == U'Q' || code_point == U'й' || code_point == U'Й') {
        events.push_back({InputKind::Press, Key::Q});
    } else if (code_point == U' ') {
        events.push_back({InputKind::Press, Key::Space});
    }
}

void KeyDecoder::dispatch_csi(char final_byte, std::vector<InputEvent>& events) const {
    const std::string_view params = params_;
    if (!params.empty() && params.front() == '?') {
        const std::vector<Field> fields = parse_fields(params.substr(1));
        if (final_byte == 'u') {
            events.push_back({InputKind::FlagsReply, Key::Q, field_value(fields, 0, 0, 0)});
        } else if (final_byte == 'c') {
            events.push_back({InputKind::DeviceAttributes});
        }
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

    const int code = field_value(fields, 0, 0, -1);
    const int base_code = field_value(fields, 0, 2, -1);
    const int held_modifiers = (modifiers > 0 ? modifiers : 1) - 1;
    const bool ctrl_only = (held_modifiers & ~kIgnoredModifiers) == kCtrl;
    if (ctrl_only && event_type != 3) {
        if (code == kLatinC || code == kCyrillicEs || base_code == kLatinC) {
            events.push_back({InputKind::Interrupt});
            return;
        }
        if (code == kLatinZ || code == kCyrillicYa || base_code == kLatinZ) {
            events.push_back({InputKind::Suspend});
            return;
        }
    }
    if (code == kEnterCode || code == kKeypadEnter) {
        if (event_type != 3 && (held_modifiers & ~kIgnoredModifiers) == 0) {
            events.push_back({InputKind::Enter});
        }
        return;
    }
    if (const auto key = key_for_code(code, base_code)) {
        key_event(*key, modifiers, event_type, events);
    }
}

}  // namespace kirbalush
