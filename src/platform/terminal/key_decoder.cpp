// Terminal input bytes to key events.
#include "terminal/key_decoder.h"

#include <cstddef>

#include "terminal/csi_keys.h"

namespace kirbalush {

namespace {

constexpr unsigned char kEsc = 0x1b;
constexpr unsigned char kDelete = 0x7f;
constexpr unsigned char kCarriageReturn = 0x0d;
constexpr unsigned char kLineFeed = 0x0a;
// Longer parameter strings are no key the game knows; the cap keeps a stream
// of garbage from growing the buffer without bound.
constexpr std::size_t kLongestParams = 64;

}  // namespace

void KeyDecoder::feed(std::string_view bytes, std::vector<InputEvent>& events) {
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        switch (state_) {
        case State::Ground:
            ground(byte, events);
            break;
        case State::Escape:
            escape(byte, events);
            break;
        case State::Csi:
            csi(byte, events);
            break;
        case State::CsiOverlong:
            csi_overlong(byte, events);
            break;
        case State::Ss3:
            ss3(byte, events);
            break;
        case State::Utf8:
            utf8(byte, events);
            break;
        }
    }
}

void KeyDecoder::escape(unsigned char byte, std::vector<InputEvent>& events) {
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
}

void KeyDecoder::csi(unsigned char byte, std::vector<InputEvent>& events) {
    if (byte >= 0x20 && byte <= 0x3f) {
        params_ += static_cast<char>(byte);
        if (params_.size() > kLongestParams) {
            state_ = State::CsiOverlong;
        }
    } else if (byte >= 0x40 && byte <= 0x7e) {
        state_ = State::Ground;
        csi_events(params_, static_cast<char>(byte), events);
    } else {
        // A control byte cuts the sequence short; it is input of its own.
        state_ = State::Ground;
        ground(byte, events);
    }
}

void KeyDecoder::csi_overlong(unsigned char byte, std::vector<InputEvent>& events) {
    if (byte >= 0x40 && byte <= 0x7e) {
        state_ = State::Ground;
    } else if (byte < 0x20 || byte > 0x7e) {
        state_ = State::Ground;
        ground(byte, events);
    }
}

void KeyDecoder::ss3(unsigned char byte, std::vector<InputEvent>& events) {
    state_ = State::Ground;
    if (const auto arrow = arrow_for_final(static_cast<char>(byte))) {
        events.push_back({InputKind::Press, *arrow});
    } else if (byte == 'M') {
        events.push_back({InputKind::Enter});  // keypad Enter in application mode
    } else if (byte < 0x20) {
        ground(byte, events);
    }
}

void KeyDecoder::utf8(unsigned char byte, std::vector<InputEvent>& events) {
    const Utf8Step step = utf8_.feed(byte);
    if (step.status == Utf8Status::NeedMore) {
        return;
    }
    state_ = State::Ground;
    // A malformed character is no key: an overlong form of q or of a space
    // must not sneak in as one.
    if (step.status == Utf8Status::CodePoint) {
        character(step.code_point, events);
    } else if (step.status == Utf8Status::CutShort) {
        // The byte that cut the character short is input of its own.
        ground(byte, events);
    }
}

void KeyDecoder::ground(unsigned char byte, std::vector<InputEvent>& events) {
    if (byte == kEsc) {
        state_ = State::Escape;
    } else if (byte == kCarriageReturn || byte == kLineFeed) {
        events.push_back({InputKind::Enter});
    } else if (byte < 0x20 || byte == kDelete) {
        events.push_back({InputKind::Control, std::nullopt, byte});
    } else if (byte < 0x80) {
        character(byte, events);
    } else if (utf8_.feed(byte).status == Utf8Status::NeedMore) {
        // A lead begins a character; any other byte from 0x80 up is none.
        state_ = State::Utf8;
    }
}

// A key as plain text: legacy terminals send every key so, but where the
// keyboard protocol is on, only pasted text or an input method's comes so.
void KeyDecoder::character(char32_t code_point, std::vector<InputEvent>& events) {
    const auto value = static_cast<int>(code_point);
    if (code_point == U'q' || code_point == U'Q' || code_point == U'й' || code_point == U'Й') {
        events.push_back({InputKind::Typed, Key::Q, value});
    } else if (code_point == U' ') {
        events.push_back({InputKind::Typed, Key::Space, value});
    } else {
        events.push_back({InputKind::Text, std::nullopt, value});
    }
}

}  // namespace kirbalush
