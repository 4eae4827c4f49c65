// The scanner the way out drops the terminal's answers with, whole and split
// between two reads at every byte.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "terminal/answer_scanner.h"

namespace kirbalush::testing {
namespace {

// Where in `bytes` an answer ended, fed as two reads split at `split`.
std::vector<std::size_t> answer_ends(const std::string& bytes, std::size_t split) {
    AnswerScanner scanner;
    std::vector<std::size_t> ends;
    const auto feed = [&](std::size_t from, std::size_t end) {
        for (std::size_t i = from; i < end; ++i) {
            if (scanner.ends_answer(bytes[i])) {
                ends.push_back(i);
            }
        }
    };
    feed(0, split);
    feed(split, bytes.size());
    return ends;
}

TEST(AnswerScanner, FindsTheEndOfEachDeviceAttributesAnswerAndNothingElse) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::size_t> ends;
    };
    const Case cases[] = {
        {"an answer", "\x1b[?62;22c", {8}},
        {"xterm's long answer", "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c", {34}},
        {"keys the terminal sent before it", "\x1b[13;1:3u\x1b[99;5:3uq\x1b[?6c", {23}},
        {"two answers", "\x1b[?1;2c\x1b[?6c", {6, 11}},
        {"a flags answer is none", "\x1b[?15u", {}},
        {"nor is the secondary attributes answer", "\x1b[>1;2;3c", {}},
        {"nor a c in text or after a lone escape",
         "c\x1b"
         "c\x1b[c",
         {}},
        {"an escape inside starts afresh", "\x1b[?6\x1b[?62c", {9}},
        {"another byte inside ends the sequence", "\x1b[?6x2c\x1b[?6:1c", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (std::size_t split = 0; split <= c.bytes.size(); ++split) {
            EXPECT_EQ(answer_ends(c.bytes, split), c.ends) << "split at " << split;
        }
    }
}

}  // namespace
}  // namespace kirbalush::testing
