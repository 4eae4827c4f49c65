// The terminal's encoding on POSIX: the game's texts written in it, and
// keys read in it, through the input pump on a pipe.
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "input_events.h"
#include "posix/posix_encoding.h"
#include "posix/posix_input.h"

namespace kirbalush::posix {
namespace {

std::string encoded(std::string_view codeset, std::string_view utf8) {
    TextEncoder encoder(codeset);
    std::string out;
    encoder.encode(utf8, out);
    return out;
}

TEST(PosixEncoding, WritesTheTextsInTheTerminalsEncodingAndKeepsUtf8WhereItCannotShowThem) {
    struct Case {
        const char* codeset;
        std::string expected;
        bool converts;
    };
    const std::string_view text = "\x1b[37mОчки: 7, йЙ Ёё\n";
    const Case cases[] = {
        {"KOI8-R", "\x1b[37m\xef\xde\xcb\xc9: 7, \xca\xea \xb3\xa3\n", true},
        {"CP1251", "\x1b[37m\xce\xf7\xea\xe8: 7, \xe9\xc9 \xa8\xb8\n", true},
        // A Japanese encoding shows Cyrillic too, in two bytes a letter.
        {"EUC-JP",
         "\x1b[37m\xa7\xb0\xa7\xe9\xa7\xdc\xa7\xda: 7, \xa7\xdb\xa7\xab \xa7\xa7\xa7\xd7\n", true},
        {"UTF-8", std::string(text), false},
        {"utf8", std::string(text), false},
        // The C and POSIX locales, common with a UTF-8 terminal.
        {"ANSI_X3.4-1968", std::string(text), false},
        {"US-ASCII", std::string(text), false},
        {"ISO-8859-1", std::string(text), false},
        {"no such encoding", std::string(text), false},
        {"", std::string(text), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codeset);
        EXPECT_EQ(TextEncoder(c.codeset).converts(), c.converts);
        EXPECT_EQ(encoded(c.codeset, text), c.expected);
    }
}

TEST(PosixEncoding, ACharacterTheEncodingLacksOrMalformedTextBecomesAQuestionMark) {
    // KOI8-R has no Ukrainian ye, no em dash; CP1251 has both.
    EXPECT_EQ(encoded("KOI8-R", "є—я\xd0"), "??\xd1?");
    EXPECT_EQ(encoded("CP1251", "є—я"), "\xba\x97\xff");
}

std::vector<InputEvent> keys_read(std::string_view codeset,
                                  const std::vector<std::string_view>& reads) {
    InputDecoder decoder(codeset);
    std::vector<InputEvent> events;
    for (const std::string_view bytes : reads) {
        decoder.feed(bytes, events);
    }
    return events;
}

TEST(PosixEncoding, ReadsTheRussianLayoutsQInTheTerminalsEncoding) {
    using testing::text;
    using testing::typed;
    struct Case {
        const char* name;
        const char* codeset;
        std::vector<std::string_view> reads;
        std::vector<InputEvent> events;
    };
    const Case cases[] = {
        {"KOI8-R й and Й", "KOI8-R", {"\xca", "\xea"}, {typed(Key::Q, U'й'), typed(Key::Q, U'Й')}},
        {"CP1251 й and Й", "CP1251", {"\xe9", "\xc9"}, {typed(Key::Q, U'й'), typed(Key::Q, U'Й')}},
        // The same bytes in the other encoding are other letters: И, и; К, к.
        {"KOI8-R's И and и", "KOI8-R", {"\xe9\xc9"}, {text(U'И'), text(U'и')}},
        {"CP1251's К and к", "CP1251", {"\xca\xea"}, {text(U'К'), text(U'к')}},
        {"UTF-8 й and Й",
         "UTF-8",
         {"\xd0\xb9\xd0\x99"},
         {typed(Key::Q, U'й'), typed(Key::Q, U'Й')}},
        {"a letter split across reads", "EUC-JP", {"\xa7", "\xdb"}, {typed(Key::Q, U'й')}},
        {"a byte that is no letter, then й", "CP1251", {"\x98\xe9"}, {typed(Key::Q, U'й')}},
        // Where the texts stay UTF-8, so do the keys.
        {"the C locale", "ANSI_X3.4-1968", {"\xd0\xb9", "\xca"}, {typed(Key::Q, U'й')}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(keys_read(c.codeset, c.reads), c.events);
    }
}

TEST(PosixEncoding, EscapeSequencesAndControlKeysPassThroughAConvertedInput) {
    const std::vector<InputEvent> expected = {{InputKind::Press, Key::Up},
                                              testing::typed(Key::Space),
                                              {InputKind::Press, Key::Q},
                                              {InputKind::Release, Key::Q},
                                              {InputKind::Enter}};
    EXPECT_EQ(keys_read("KOI8-R", {"\x1b[A \x1b[", "1081u\x1b[1081;1:3u\r"}), expected);
}

}  // namespace
}  // namespace kirbalush::posix
