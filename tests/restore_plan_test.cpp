// The plan for giving the terminal back: named cases byte for byte, then
// every combination of what can be on, for every way out.
#include <signal.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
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

TerminalState on(InputMode input, std::initializer_list<Switch> switched, int answers_due = 0) {
    TerminalState state;
    state.input = input;
    for (const Switch which : switched) {
        state.set(which);
    }
    state.answers_due = static_cast<std::uint8_t>(answers_due);
    return state;
}

TEST(RestorePlan, GivesBackWhatIsOnInTheRightOrder) {
    using Record = RestorePlan::Record;
    struct Case {
        const char* name;
        TerminalState on;
        std::string bytes;
        int answers;
        std::int64_t answers_until;
        ModesBack modes;
    };
    const Case cases[] = {
        // Every text a prompt shows ends with the reset.
        {"a prompt's line", on(InputMode::Line, {}), "", 0, 0, ModesBack::Found},
        {"play with release events, on the alternate screen",
         on(InputMode::Keys, {Switch::KeyboardFlags, Switch::FocusReports, Switch::AlternateScreen,
                              Switch::CursorHidden}),
         cat({kEndSync, kPopFlags, kFocusReportsOff, kShowCursor, kLeaveAlternateScreen, kReset,
              kRequestAttributes}),
         1, kNow + kSecond, ModesBack::FoundDroppingInput},
        {"play with auto-repeat, its text through a pipe",
         on(InputMode::Keys, {Switch::FocusReports}), cat({kEndSync, kFocusReportsOff, kReset}), 0,
         0, ModesBack::FoundDroppingInput},
        // Its answer, and whatever comes before it, ends at the answer to a
        // request of the restore's own.
        {"the keyboard asked about before play", on(InputMode::Keys, {Switch::AlternateScreen}, 1),
         cat({kEndSync, kLeaveAlternateScreen, kReset, kRequestAttributes}), 2, kNow + kSecond,
         ModesBack::FoundDroppingInput},
        {"flags pushed and read back: both answers",
         on(InputMode::Keys, {Switch::KeyboardFlags}, 1),
         cat({kEndSync, kPopFlags, kReset, kRequestAttributes}), 2, kNow + kSecond,
         ModesBack::FoundDroppingInput},
        {"a frame's answer and the question's", on(InputMode::Keys, {Switch::FocusReports}, 2),
         cat({kEndSync, kFocusReportsOff, kReset, kRequestAttributes}), 3, kNow + kSecond,
         ModesBack::FoundDroppingInput},
        // The prompts' entry lies under play's, on the main screen.
        {"play over flags a program left on",
         on(InputMode::Keys, {Switch::PromptEntry, Switch::KeyboardFlags, Switch::AlternateScreen}),
         cat({kEndSync, kPopFlags, kLeaveAlternateScreen, kPopFlags, kReset, kRequestAttributes}),
         1, kNow + kSecond, ModesBack::FoundDroppingInput},
        {"the end prompt's line over flags a program left on",
         on(InputMode::Line, {Switch::PromptEntry}),
         cat({kEndSync, kPopFlags, kReset, kRequestAttributes}), 1, kNow + kSecond,
         ModesBack::FoundDroppingInput},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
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

TEST(RestorePlan, LeavesATerminalTheShellHasAlone) {
    using Record = RestorePlan::Record;
    const TerminalState playing = on(InputMode::Keys, {Switch::KeyboardFlags}, 1);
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
    constexpr int kCombinations = 1 << kSwitchCount;
    for (const InputMode input : {InputMode::Found, InputMode::Line, InputMode::Keys}) {
        for (int combination = 0; combination < kCombinations; ++combination) {
            for (int answers_due = 0; answers_due <= kMostAnswersDue; ++answers_due) {
                TerminalState state;
                state.input = input;
                state.switches = static_cast<std::uint8_t>(combination);
                state.answers_due = static_cast<std::uint8_t>(answers_due);
                SCOPED_TRACE(::testing::Message()
                             << "input " << static_cast<int>(input) << ", combination "
                             << combination << ", answers due " << answers_due);
                const RestorePlan exit = plan_restore(state, leaving(Leaving::Exit));
                for (const Leaving how : {Leaving::Signal, Leaving::Stop}) {
                    const RestorePlan plan = plan_restore(state, leaving(how));
                    EXPECT_EQ(plan.written(), exit.written());
                    EXPECT_EQ(plan.answers, exit.answers);
                    EXPECT_EQ(plan.modes, exit.modes);
                }
                const std::string_view bytes = exit.written();
                TerminalState switched = state;
                switched.input = InputMode::Found;
                // Only play can have been cut short halfway through a frame.
                if (input != InputMode::Keys && switched == TerminalState{}) {
                    EXPECT_EQ(bytes, "");
                    EXPECT_EQ(exit.answers, 0);
                    continue;
                }
                const bool play_flags = state.on(Switch::KeyboardFlags);
                const bool prompt_entry = state.on(Switch::PromptEntry);
                const bool alternate = state.on(Switch::AlternateScreen);
                const int pops = (play_flags ? 1 : 0) + (prompt_entry ? 1 : 0);
                const bool barrier = pops > 0 || answers_due > 0;
                EXPECT_EQ(count_of(bytes, kPopFlags), pops);
                EXPECT_EQ(count_of(bytes, kFocusReportsOff),
                          state.on(Switch::FocusReports) ? 1 : 0);
                EXPECT_EQ(count_of(bytes, kShowCursor), state.on(Switch::CursorHidden) ? 1 : 0);
                EXPECT_EQ(count_of(bytes, kLeaveAlternateScreen), alternate ? 1 : 0);
                EXPECT_EQ(count_of(bytes, kRequestAttributes), barrier ? 1 : 0);
                EXPECT_EQ(bytes.rfind(kEndSync, 0), 0U);
                // Play's flags are popped on its screen, the prompts' under
                // it.
                const std::size_t leave = bytes.find(kLeaveAlternateScreen);
                if (alternate && play_flags) {
                    EXPECT_LT(bytes.find(kPopFlags), leave);
                }
                if (alternate && prompt_entry) {
                    EXPECT_GT(bytes.rfind(kPopFlags), leave);
                }
                // The barrier goes last, behind every pop.
                if (barrier) {
                    EXPECT_EQ(bytes.size() - bytes.rfind(kRequestAttributes),
                              kRequestAttributes.size());
                    EXPECT_EQ(exit.answers_until, kNow + kSecond);
                }
                EXPECT_LT(
                    bytes.rfind(kPopFlags) == std::string_view::npos ? 0 : bytes.rfind(kPopFlags),
                    bytes.find(kReset));
                EXPECT_EQ(exit.answers, barrier ? answers_due + 1 : 0);
                const ModesBack modes = input == InputMode::Keys || exit.answers > 0
                                            ? ModesBack::FoundDroppingInput
                                        : input == InputMode::Line ? ModesBack::Found
                                                                   : ModesBack::Keep;
                EXPECT_EQ(exit.modes, modes);
                // Answers must not meet an echo on their way in.
                EXPECT_EQ(exit.quiet_first, exit.answers > 0 && input != InputMode::Keys);
                // Only play's frames are dropped, where play is cut short; a
                // text is never.
                EXPECT_FALSE(exit.discard_output);
                for (const Leaving how : {Leaving::Signal, Leaving::Stop}) {
                    EXPECT_EQ(plan_restore(state, leaving(how)).discard_output,
                              input == InputMode::Keys);
                }
            }
        }
    }
}

TEST(RestorePlan, AnAnswerDueLaterThanTheBarriersTimeIsWaitedFor) {
    Situation situation = leaving(Leaving::Signal);
    situation.reply_deadline = kNow + 3 * kSecond;
    const RestorePlan plan = plan_restore(on(InputMode::Keys, {}, 1), situation);
    EXPECT_EQ(plan.answers, 2);
    EXPECT_EQ(plan.answers_until, kNow + 3 * kSecond);
}

TEST(ResumePlan, AStopThatGaveTheTerminalBackKeepsOnlyTheInputModeToSetAgain) {
    const TerminalState playing =
        on(InputMode::Keys, {Switch::KeyboardFlags, Switch::AlternateScreen}, 1);
    struct Case {
        const char* name;
        TerminalState recorded;
        bool given_back;
        TerminalState after;
        std::optional<InputMode> input;
    };
    const Case cases[] = {
        {"given back in play", kept_over_stop(playing), true, on(InputMode::Keys, {}),
         InputMode::Keys},
        // A stop the game never saw (SIGSTOP): everything stays on, and the
        // shell's modes are undone all the same.
        {"stopped unseen in play", playing, false, playing, InputMode::Keys},
        {"given back at a prompt", on(InputMode::Line, {}), true, on(InputMode::Line, {}),
         InputMode::Line},
        {"before anything was set", TerminalState{}, true, TerminalState{}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ResumePlan plan = plan_resume(c.recorded, c.given_back);
        EXPECT_EQ(plan.recorded, c.after);
        EXPECT_EQ(plan.input, c.input);
    }
}

TEST(SignalKeyPlan, GivesTheTerminalBackFirstThenSignalsTheJobAsTheLineDisciplineWould) {
    struct Case {
        const char* name;
        int signal_number;
        bool ignored;
        bool foreground_group;
        std::optional<Leaving> give_back_first;
        bool to_group;
    };
    const Case cases[] = {
        {"Ctrl+C", SIGINT, false, true, Leaving::Signal, true},
        {"Ctrl+\\", SIGQUIT, false, true, Leaving::Signal, true},
        {"Ctrl+Z", SIGTSTP, false, true, Leaving::Stop, true},
        // Started from a background job: the signal leaves it playing, and
        // the terminal as play has it.
        {"Ctrl+\\ ignored", SIGQUIT, true, true, std::nullopt, true},
        // No controlling terminal: no group to signal, the game alone.
        {"Ctrl+C in a session of its own", SIGINT, false, false, Leaving::Signal, false},
        {"Ctrl+Z in a session of its own", SIGTSTP, false, false, Leaving::Stop, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SignalKeyPlan plan = plan_signal_key(c.signal_number, c.ignored, c.foreground_group);
        EXPECT_EQ(plan.give_back_first, c.give_back_first);
        EXPECT_EQ(plan.to_foreground_group, c.to_group);
    }
}

}  // namespace
}  // namespace kirbalush::posix
