// The plan for giving the terminal back: named cases byte for byte, then
// every combination of what can be on, for every way out.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "console/escapes.h"
#include "posix/restore_plan.h"
#include "terminal/key_modes.h"
#include "terminal/protocol.h"

namespace kirbalush::posix {
namespace {

// Feeds plan_restore made-up terminal states and situations and compares the plan it returns: the
// bytes to write, the answers to await and until when, the modes to set and what becomes of the
// record. The helpers build the input with a fixed time, so deadlines can be compared exactly.
// Named cases pin down whole byte strings, a second group covers situations where nothing may be
// written, and a sweep over all flag combinations checks counts and order by rule.
constexpr std::int64_t kNow = 7'000'000'000;
constexpr std::int64_t kSecond = 1'000'000'000;
// Comes to 7,500,000,000, half a second short of kNow + kSecond, so a test can tell which of the
// two deadlines a plan took.
constexpr std::int64_t kAsked = kNow + kSecond / 2;  // the deadline of a question still out

std::string cat(std::initializer_list<std::string_view> parts) {
    std::string joined;
    for (const std::string_view part : parts) {
        joined += part;
    }
    return joined;
}

// The deadline is filled in even when no reply is due; whether it counts is up to the state's
// `reply_due`. The flags for a terminal given back or in the background are left for the caller to
// set.
Situation leaving(Leaving how) {
    Situation situation;
    situation.how = how;
    situation.now = kNow;
    situation.reply_deadline = kAsked;
    return situation;
}

// Takes pointers to members, so a case names just the flags it switches on; the others keep the
// value a fresh TerminalState has.
TerminalState on(InputMode input, std::initializer_list<bool TerminalState::*> switched) {
    TerminalState state;
    state.input = input;
    for (bool TerminalState::*part : switched) {
        state.*part = true;
    }
    return state;
}

TEST(RestorePlan, GivesBackWhatIsOnInTheRightOrder) {
    using Record = RestorePlan::Record;
    // `bytes` is the whole expected output, so a sequence too many or out of place fails the case.
    // `answers_until` matters only where `answers` is above zero.
    struct Case {
        const char* name;
        TerminalState on;
        std::string bytes;
        int answers;
        std::int64_t answers_until;
        ModesBack modes;
    };
    // An answer is expected for a reply still due and one more for the attributes request that
    // follows any pop. With flags pushed and a reply due that makes 1 + 1 = 2, awaited until kNow
    // + kSecond; with only the earlier question out it is 1, until kAsked.
    const Case cases[] = {
        // Every text a prompt shows ends with the reset.
        {"a prompt's line", on(InputMode::Line, {}), "", 0, 0, ModesBack::Found},
        {"play with release events, on the alternate screen",
         on(InputMode::Keys, {&TerminalState::keyboard_flags, &TerminalState::focus_reports,
                              &TerminalState::alternate_screen, &TerminalState::cursor_hidden}),
         cat({kEndSync, kPopFlags, kFocusReportsOff, kShowCursor, kLeaveAlternateScreen, kReset,
              kRequestAttributes}),
         1, kNow + kSecond, ModesBack::FoundDroppingInput},
        {"play with auto-repeat, its text through a pipe",
         on(InputMode::Keys, {&TerminalState::focus_reports}),
         cat({kEndSync, kFocusReportsOff, kReset}), 0, 0, ModesBack::FoundDroppingInput},
        {"the keyboard asked about before play",
         on(InputMode::Keys, {&TerminalState::alternate_screen, &TerminalState::reply_due}),
         cat({kEndSync, kLeaveAlternateScreen, kReset}), 1, kAsked, ModesBack::FoundDroppingInput},
        {"flags pushed and read back: both answers",
         on(InputMode::Keys, {&TerminalState::keyboard_flags, &TerminalState::reply_due}),
         cat({kEndSync, kPopFlags, kReset, kRequestAttributes}), 2, kNow + kSecond,
         ModesBack::FoundDroppingInput},
        // The prompts' entry lies under play's, on the main screen.
        {"play over flags a program left on",
         on(InputMode::Keys, {&TerminalState::prompt_flags, &TerminalState::keyboard_flags,
                              &TerminalState::alternate_screen}),
         cat({kEndSync, kPopFlags, kLeaveAlternateScreen, kPopFlags, kReset, kRequestAttributes}),
         1, kNow + kSecond, ModesBack::FoundDroppingInput},
        {"the end prompt's line over flags a program left on",
         on(InputMode::Line, {&TerminalState::prompt_flags}),
         cat({kEndSync, kPopFlags, kReset, kRequestAttributes}), 1, kNow + kSecond,
         ModesBack::FoundDroppingInput},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The way out must not change what is written, awaited or set; only the record differs, as
        // a stop may be followed by a return to the game.
        for (const Leaving how : {Leaving::Exit, Leaving::Signal, Leaving::Stop}) {
            const RestorePlan plan = plan_restore(c.on, leaving(how));
            EXPECT_EQ(plan.written(), c.bytes);
            EXPECT_EQ(plan.answers, c.answers);
            if (c.answers > 0) {
                EXPECT_EQ(plan.answers_until, c.answers_until);
            }
            EXPECT_EQ(plan.modes, c.modes);
            EXPECT_EQ(plan.record, how == Leaving::Stop ? Record::GivenBack : Record::Cleared);
        }
    }
}

// Nothing may be written, awaited or set when nothing is on, when the game is in the background,
// or when the terminal was already given back. Only the record depends on the case.
TEST(RestorePlan, LeavesATerminalTheShellHasAlone) {
    using Record = RestorePlan::Record;
    // Has flags on and a reply due, so an empty plan in the background cases can come only from
    // `in_background`. In the same way, the given-back cases keep Keys input, which by itself
    // would call for kEndSync.
    const TerminalState playing =
        on(InputMode::Keys, {&TerminalState::keyboard_flags, &TerminalState::reply_due});
    struct Case {
        const char* name;
        TerminalState on;
        bool given_back;
        bool in_background;
        Leaving how;
        Record record;
    };
    const Case cases[] = {
        {"nothing switched on, the end", TerminalState{}, false, false, Leaving::Exit,
         Record::Cleared},
        // After `bg`: the shell's modes are in force, and what the game had
        // on stays recorded for `fg`.
        {"in the background, a signal", playing, false, true, Leaving::Signal, Record::Unchanged},
        {"in the background, a stop", playing, false, true, Leaving::Stop, Record::Unchanged},
        {"given back for a stop, then killed", TerminalState{InputMode::Keys}, true, false,
         Leaving::Signal, Record::Cleared},
        {"given back for a stop, then stopped again", TerminalState{InputMode::Keys}, true, false,
         Leaving::Stop, Record::GivenBack},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Situation situation = leaving(c.how);
        situation.given_back = c.given_back;
        situation.in_background = c.in_background;
        const RestorePlan plan = plan_restore(c.on, situation);
        EXPECT_EQ(plan.written(), "");
        EXPECT_EQ(plan.answers, 0);
        EXPECT_EQ(plan.modes, ModesBack::Keep);
        EXPECT_EQ(plan.record, c.record);
    }
}

int count_of(std::string_view text, std::string_view part) {
    int found = 0;
    // Goes on one byte after each match, so overlapping matches would count too: "aa" is found
    // twice in "aaa".
    for (auto at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) {
        ++found;
    }
    return found;
}

// Every state the record can hold, each way out: each thing on is switched
// off once and in its place, and only what was on.
TEST(RestorePlan, EveryCombinationIsSwitchedOffOnceAndInOrder) {
    // Bit i of a combination switches on parts[i]: combination 34, which is 2 + 32, sets
    // `keyboard_flags` and `reply_due`. A flag added here needs the 6 in the shift and in the bit
    // loop raised with it.
    bool TerminalState::*const parts[] = {
        &TerminalState::prompt_flags,  &TerminalState::keyboard_flags,
        &TerminalState::focus_reports, &TerminalState::alternate_screen,
        &TerminalState::cursor_hidden, &TerminalState::reply_due,
    };
    // 64 combinations for each of three input modes make 192 states, each planned for three ways
    // out.
    constexpr int kCombinations = 1 << 6;
    for (const InputMode input : {InputMode::Found, InputMode::Line, InputMode::Keys}) {
        for (int combination = 0; combination < kCombinations; ++combination) {
            TerminalState state;
            state.input = input;
            for (int bit = 0; bit < 6; ++bit) {
                state.*parts[bit] = (combination & (1 << bit)) != 0;
            }
            SCOPED_TRACE(::testing::Message()
                         << "input " << static_cast<int>(input) << ", combination " << combination);
            // The plan for an exit is the yardstick. The other two must match it in bytes, answers
            // and modes, so the checks further down look at this one alone.
            const RestorePlan exit = plan_restore(state, leaving(Leaving::Exit));
            for (const Leaving how : {Leaving::Signal, Leaving::Stop}) {
                const RestorePlan plan = plan_restore(state, leaving(how));
                EXPECT_EQ(plan.written(), exit.written());
                EXPECT_EQ(plan.answers, exit.answers);
                EXPECT_EQ(plan.modes, exit.modes);
            }
            const std::string_view bytes = exit.written();
            TerminalState switched = state;
            // With the input mode evened out, the comparison with a fresh state tells whether any
            // flag is on.
            switched.input = InputMode::Found;
            // Only play can have been cut short halfway through a frame.
            if (input != InputMode::Keys && switched == TerminalState{}) {
                // With Line or Found input and no flag on, not even kEndSync is written, so the
                // checks on order below would not hold. Keys input without flags goes on to them.
                EXPECT_EQ(bytes, "");
                EXPECT_EQ(exit.answers, 0);
                continue;
            }
            // Either kind of flags takes one pop, so this is 0, 1 or 2. However many there are, a
            // single attributes request follows.
            const int pops = (state.keyboard_flags ? 1 : 0) + (state.prompt_flags ? 1 : 0);
            EXPECT_EQ(count_of(bytes, kPopFlags), pops);
            EXPECT_EQ(count_of(bytes, kFocusReportsOff), state.focus_reports ? 1 : 0);
            EXPECT_EQ(count_of(bytes, kShowCursor), state.cursor_hidden ? 1 : 0);
            EXPECT_EQ(count_of(bytes, kLeaveAlternateScreen), state.alternate_screen ? 1 : 0);
            EXPECT_EQ(count_of(bytes, kRequestAttributes), pops > 0 ? 1 : 0);
            // A search backwards from position 0 can match only there, which makes this a test for
            // the opening bytes.
            EXPECT_EQ(bytes.rfind(kEndSync, 0), 0U);
            // Play's flags are popped on its screen, the prompts' under it.
            const std::size_t leave = bytes.find(kLeaveAlternateScreen);
            // The first pop must come before the screen is left and, in the next check, the last
            // pop after it. With both kinds of flags on there are exactly two pops, so one falls
            // on each side.
            if (state.alternate_screen && state.keyboard_flags) {
                EXPECT_LT(bytes.find(kPopFlags), leave);
            }
            if (state.alternate_screen && state.prompt_flags) {
                EXPECT_GT(bytes.rfind(kPopFlags), leave);
            }
            // The barrier goes last, behind every pop.
            if (pops > 0) {
                // The distance from the last match to the end equals the length of the request
                // only if nothing follows it.
                EXPECT_EQ(bytes.size() - bytes.rfind(kRequestAttributes),
                          kRequestAttributes.size());
            }
            // Without a pop, rfind gives npos, the largest value, and the comparison would fail; 0
            // takes its place, which the reset always lies beyond because kEndSync comes first.
            EXPECT_LT(bytes.rfind(kPopFlags) == std::string_view::npos ? 0 : bytes.rfind(kPopFlags),
                      bytes.find(kReset));
            // Combination 3 has both kinds of flags and no reply due: two pops but one request, so
            // one answer. Combination 34 has one pop and a reply due, so two.
            EXPECT_EQ(exit.answers, (state.reply_due ? 1 : 0) + (pops > 0 ? 1 : 0));
            if (pops > 0) {
                // The new request goes out now and gets a full second, which also covers an older
                // question; the earlier kAsked must not cut it short.
                EXPECT_EQ(exit.answers_until, kNow + kSecond);
            } else if (state.reply_due) {
                // With no new request, the question already out keeps its own deadline.
                EXPECT_EQ(exit.answers_until, kAsked);
            }
            // An awaited answer calls for dropping input whatever the mode: Line with
            // `prompt_flags` drops it, Line with only `cursor_hidden` does not. Found input with
            // only `focus_reports` on leaves the modes as they are.
            const ModesBack modes = input == InputMode::Keys || exit.answers > 0
                                        ? ModesBack::FoundDroppingInput
                                    : input == InputMode::Line ? ModesBack::Found
                                                               : ModesBack::Keep;
            EXPECT_EQ(exit.modes, modes);
            // Answers must not meet an echo on their way in.
            EXPECT_EQ(exit.quiet_first, exit.answers > 0 && input != InputMode::Keys);
        }
    }
}

}  // namespace
}  // namespace kirbalush::posix
