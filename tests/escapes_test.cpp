// Terminal text without its control sequences, for consoles without colours.
#include <gtest/gtest.h>

#include "escapes.h"

namespace kirbalush {
namespace {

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
