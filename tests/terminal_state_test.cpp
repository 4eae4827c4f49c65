// What the game has switched on, as one word for the signal handlers and
// back, and what a stop keeps of it.
#include <gtest/gtest.h>

#include <set>

#include "console/switching_off.h"
#include "terminal/terminal_state.h"

namespace kirbalush {
namespace {

TEST(TerminalState, EveryStateGoesIntoItsOwnWordAndComesBackTheSame) {
    std::set<int> words;
    for (const InputMode input : {InputMode::Found, InputMode::Line, InputMode::Keys}) {
        for (int switches = 0; switches < (1 << kSwitchCount); ++switches) {
            for (int answers = 0; answers <= kMostAnswersDue; ++answers) {
                TerminalState state;
                state.input = input;
                state.switches = static_cast<std::uint8_t>(switches);
                state.answers_due = static_cast<std::uint8_t>(answers);
                const int word = bits_of(state);
                EXPECT_EQ(state_of(word), state);
                EXPECT_LT(word, 1 << kStateBits);
                words.insert(word);
            }
        }
    }
    EXPECT_EQ(words.size(), std::size_t{3} * (1 << kSwitchCount) * (kMostAnswersDue + 1));
}

TEST(TerminalState, AStopKeepsTheInputModeAlone) {
    TerminalState playing;
    playing.input = InputMode::Keys;
    playing.set(Switch::KeyboardFlags);
    playing.set(Switch::AlternateScreen);
    playing.answers_due = 2;
    TerminalState kept;
    kept.input = InputMode::Keys;
    EXPECT_EQ(kept_over_stop(playing), kept);
}

TEST(TerminalState, EachSwitchHasBytesThatSwitchItOff) {
    for (int which = 0; which < kSwitchCount; ++which) {
        TerminalState state;
        state.set(static_cast<Switch>(which));
        std::string off;
        for_each_switched_off(state, [&off](std::string_view bytes) { off += bytes; });
        EXPECT_FALSE(off.empty()) << "switch " << which;
    }
}

}  // namespace
}  // namespace kirbalush
