// UTF-8 read strictly.
#include "terminal/utf8.h"

namespace kirbalush {

Utf8Step Utf8Decoder::feed(unsigned char byte) {
    if (left_ == 0) {
        return begin(byte);
    }
    if (byte < lowest_ || byte > highest_) {
        *this = Utf8Decoder();
        return {Utf8Status::CutShort, 0};
    }
    code_point_ = (code_point_ << 6) | (byte & 0x3f);
    lowest_ = 0x80;
    highest_ = 0xbf;
    if (--left_ > 0) {
        return {Utf8Status::NeedMore, 0};
    }
    return {Utf8Status::CodePoint, code_point_};
}

// The lead says the length, and for four leads it narrows the second byte:
// that is where the forms UTF-8 forbids part from the ones it allows.
Utf8Step Utf8Decoder::begin(unsigned char byte) {
    if (byte < 0x80) {
        return {Utf8Status::CodePoint, byte};
    }
    if (byte >= 0xc2 && byte <= 0xdf) {
        // C0 and C1 could only begin overlong forms of ASCII.
        code_point_ = byte & 0x1f;
        left_ = 1;
    } else if (byte >= 0xe0 && byte <= 0xef) {
        code_point_ = byte & 0x0f;
        left_ = 2;
        if (byte == 0xe0) {
            lowest_ = 0xa0;  // E0 80..9F: U+07FF and below, in three bytes
        } else if (byte == 0xed) {
            highest_ = 0x9f;  // ED A0..BF: the surrogates D800..DFFF
        }
    } else if (byte >= 0xf0 && byte <= 0xf4) {
        code_point_ = byte & 0x07;
        left_ = 3;
        if (byte == 0xf0) {
            lowest_ = 0x90;  // F0 80..8F: U+FFFF and below, in four bytes
        } else if (byte == 0xf4) {
            highest_ = 0x8f;  // F4 90..BF: past U+10FFFF
        }
    } else {
        return {Utf8Status::Malformed, 0};
    }
    return {Utf8Status::NeedMore, 0};
}

Utf8Character utf8_character(std::string_view text) {
    Utf8Decoder decoder;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const Utf8Step step = decoder.feed(static_cast<unsigned char>(text[i]));
        if (step.status == Utf8Status::CodePoint) {
            return {i + 1, step.code_point};
        }
        if (step.status != Utf8Status::NeedMore) {
            break;
        }
    }
    return {0, 0};
}

void append_utf8(char32_t code_point, std::string& out) {
    if (code_point < 0x80) {
        out += static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        out += static_cast<char>(0xc0 | (code_point >> 6));
        out += static_cast<char>(0x80 | (code_point & 0x3f));
    } else if (code_point < 0x10000) {
        out += static_cast<char>(0xe0 | (code_point >> 12));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (code_point & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (code_point >> 18));
        out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (code_point & 0x3f));
    }
}

}  // namespace kirbalush
