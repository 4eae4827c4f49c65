// Strict UTF-8: every boundary of the well-formed forms, fed a byte at a
// time and read as whole characters from texts cut at every byte.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/utf8.h"

namespace kirbalush {

void PrintTo(const Utf8Character& character, std::ostream* out) {
    *out << "{length " << character.length << ", U+" << std::hex
         << static_cast<unsigned long>(character.code_point) << std::dec << "}";
}

namespace {

using namespace std::string_literals;

// Where a malformed character was: what a decoder that replaces them puts.
constexpr char32_t kBad = U'\uFFFD';

// The characters of `bytes`, kBad for each malformed one. A byte that cut a
// character short is fed again, as the decoder asks; a character the bytes
// end inside of is malformed.
std::u32string decoded(std::string_view bytes) {
    Utf8Decoder decoder;
    std::u32string out;
    bool inside = false;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        Utf8Step step = decoder.feed(byte);
        if (step.status == Utf8Status::CutShort) {
            out += kBad;
            step = decoder.feed(byte);
            // Fed again, the byte starts afresh: it can cut nothing short.
            EXPECT_NE(step.status, Utf8Status::CutShort);
        }
        inside = step.status == Utf8Status::NeedMore;
        if (step.status == Utf8Status::CodePoint) {
            out += step.code_point;
        } else if (step.status != Utf8Status::NeedMore) {
            out += kBad;
        }
    }
    if (inside) {
        out += kBad;
    }
    return out;
}

std::size_t utf8_length(char32_t code_point) {
    return code_point < 0x80 ? 1 : code_point < 0x800 ? 2 : code_point < 0x10000 ? 3 : 4;
}

struct Case {
    const char* name;
    std::string bytes;
    std::u32string expected;
};

const std::vector<Case>& cases() {
    static const std::vector<Case> table = {
        {"the ends of ASCII", "\x00\x7f"s, {U'\0', U'\x7f'}},
        {"the smallest and largest two-byte forms", "\xc2\x80\xdf\xbf", {0x80, 0x7ff}},
        {"the smallest and largest three-byte forms", "\xe0\xa0\x80\xef\xbf\xbf", {0x800, 0xffff}},
        {"the smallest and largest four-byte forms",
         "\xf0\x90\x80\x80\xf4\x8f\xbf\xbf",
         {0x10000, 0x10ffff}},
        {"Russian letters", "\xd0\xb9\xd0\x99\xd1\x91", {U'й', U'Й', U'ё'}},
        // Every overlong form at its smallest and largest, and those of q and
        // of a space; each byte of one is malformed on its own.
        {"two-byte overlong forms of NUL and U+007F", "\xc0\x80\xc1\xbf", {kBad, kBad, kBad, kBad}},
        {"two-byte overlong forms of q and space", "\xc1\xb1\xc0\xa0", {kBad, kBad, kBad, kBad}},
        {"three-byte overlong forms of NUL and U+07FF",
         "\xe0\x80\x80\xe0\x9f\xbf",
         {kBad, kBad, kBad, kBad, kBad, kBad}},
        {"a three-byte overlong form of q", "\xe0\x81\xb1", {kBad, kBad, kBad}},
        {"four-byte overlong forms of NUL and U+FFFF",
         "\xf0\x80\x80\x80\xf0\x8f\xbf\xbf",
         {kBad, kBad, kBad, kBad, kBad, kBad, kBad, kBad}},
        {"a four-byte overlong form of q", "\xf0\x80\x81\xb1", {kBad, kBad, kBad, kBad}},
        {"the first and last surrogates",
         "\xed\xa0\x80\xed\xbf\xbf",
         {kBad, kBad, kBad, kBad, kBad, kBad}},
        {"the code points either side of the surrogates",
         "\xed\x9f\xbf\xee\x80\x80",
         {0xd7ff, 0xe000}},
        {"the first code point past U+10FFFF", "\xf4\x90\x80\x80", {kBad, kBad, kBad, kBad}},
        {"leads past F4, and a five-byte form",
         "\xf5\x80\xff\xf8\x88\x80\x80\x80",
         {kBad, kBad, kBad, kBad, kBad, kBad, kBad, kBad}},
        {"lone continuation bytes, the first and the last", "\x80q\xbf", {kBad, U'q', kBad}},
        {"a continuation byte too many", "\xd0\xb9\xb9", {U'й', kBad}},
        // The byte that cuts a character short is a character of its own.
        {"a lead cut short by another lead",
         "\xd0\xd0\xb9\xe2\x82\xd0\xb9\xf0\x9f\x98\xf0\x9f\x98\x80",
         {kBad, U'й', kBad, U'й', kBad, 0x1f600}},
        {"a lead cut short by ASCII",
         "\xd0q\xe2\x82q\xf0\x9f\x98 ",
         {kBad, U'q', kBad, U'q', kBad, U' '}},
        {"a lead cut short by ESC", "\xd0\x1b\xf0\x9f\x1b[A", {kBad, 0x1b, kBad, 0x1b, U'[', U'A'}},
        {"a lead cut short by the end of the bytes", "q\xf0\x9f\x98", {U'q', kBad}},
        {"a second byte out of the lead's range, then a continuation byte",
         "\xe2\x28\xa1",
         {kBad, U'(', kBad}},
    };
    return table;
}

TEST(Utf8Decoder, DecodesEachFormFedByteByByte) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decoded(c.bytes), c.expected);
    }
}

// Fed a byte at a time, the decoder has no reads to split; where a cut
// tells is a text that ends inside a character.
TEST(Utf8Character, IsTheFirstCharacterWhereTheTextHoldsAllOfItAndNoneElse) {
    for (const Case& c : cases()) {
        const char32_t first = c.expected.front();
        const Utf8Character whole =
            first == kBad ? Utf8Character{0, 0} : Utf8Character{utf8_length(first), first};
        for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut) {
            SCOPED_TRACE(::testing::Message() << c.name << ", cut at " << cut);
            const Utf8Character expected = whole.length <= cut ? whole : Utf8Character{0, 0};
            EXPECT_EQ(utf8_character(std::string_view(c.bytes).substr(0, cut)), expected);
        }
    }
}

}  // namespace
}  // namespace kirbalush
