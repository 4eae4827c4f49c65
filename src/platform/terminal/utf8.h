// UTF-8 read strictly, one byte at a time or a whole character at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kirbalush {

// What a byte fed to a Utf8Decoder did.
enum class Utf8Status : std::uint8_t {
    NeedMore,   // it began or went on with a character not yet complete
    CodePoint,  // it completed a well-formed character
    Malformed,  // it begins no character: a lone continuation byte, a lead UTF-8 never uses
    CutShort,   // the character begun is malformed and the byte is none of it: feed it again
};

struct Utf8Step {
    Utf8Status status;
    char32_t code_point;  // the character, where status is CodePoint; else 0

    bool operator==(const Utf8Step&) const = default;
};

// Overlong forms, surrogates and code points past U+10FFFF are malformed,
// each at the first byte that shows it, so a byte that could begin a
// character is never swallowed by one that came to nothing.
class Utf8Decoder {
public:
    Utf8Step feed(unsigned char byte);

private:
    Utf8Step begin(unsigned char byte);

    char32_t code_point_ = 0;
    int left_ = 0;  // continuation bytes still to come
    // The range the next continuation byte must lie in.
    unsigned char lowest_ = 0x80;
    unsigned char highest_ = 0xbf;
};

struct Utf8Character {
    std::size_t length;  // 0 where the text starts with no well-formed character
    char32_t code_point;

    bool operator==(const Utf8Character&) const = default;
};

// The character at the start of `text`. One the text ends inside of is
// malformed.
Utf8Character utf8_character(std::string_view text);

// Appends the code point, which must be one, in UTF-8.
void append_utf8(char32_t code_point, std::string& out);

}  // namespace kirbalush
