// The control sequences the platform writes, and terminal text without them.
#include <gtest/gtest.h>

#include "console/escapes.h"
#include "terminal/protocol.h"
#include "windows/plain_text.h"

namespace kirbalush {
namespace {

// The one place where each sequence is written out byte for byte, as a
// terminal knows it: every other test may name the constants, because a
// wrong byte in one fails here.
TEST(Escapes, EachSequenceIsTheBytesTerminalsKnow) {
    struct Case {
        const char* name;
        std::string_view sequence;
        std::string_view bytes;
    };
    const Case cases[] = {
        {"reset", kReset, "\x1b[0m"},
        {"begin synchronized update", kBeginSync, "\x1b[?2026h"},
        {"end synchronized update", kEndSync, "\x1b[?2026l"},
        {"query the keyboard flags", kQueryFlags, "\x1b[?u"},
        {"push flags 15", kPushFlags, "\x1b[>15u"},
        {"set flags 15", kSetFlags, "\x1b[=15;1u"},
        {"set flags 0, then pop", kPopFlags, "\x1b[=0;1u\x1b[<u"},
        {"request the device attributes", kRequestAttributes, "\x1b[c"},
        {"focus reports on", kFocusReportsOn, "\x1b[?1004h"},
        {"focus reports off", kFocusReportsOff, "\x1b[?1004l"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.sequence, c.bytes);
    }
    // Event types (2) and every key as an escape code (8).
    EXPECT_EQ(kReleaseFlags, 10);
}

TEST(WithoutEscapeSequences, KeepsTheTextAndDropsEverySequence) {
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"colours running on", "|\x1b[31m^ |\n\x1b[37mОчки: 0\x1b[0m", "|^ |\nОчки: 0"},
        {"synchronized update markers", "\x1b[?2026hкадр\x1b[0m\x1b[?2026l", "кадр"},
        {"a lone escape and a cut-off sequence at the end",
         "a\x1b"
         "b\x1b[3",
         "a\x1b"
         "b"},
        {"plain text", "Таймер ловушки: 4 сек\n", "Таймер ловушки: 4 сек\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(without_escape_sequences(c.text), c.expected);
    }
}

}  // namespace
}  // namespace kirbalush
