// What giving the terminal back takes.
#include "posix/restore_plan.h"

#include "console/escapes.h"
#include "terminal/key_modes.h"
#include "terminal/protocol.h"

namespace kirbalush::posix {

namespace {

constexpr std::int64_t kNanoseconds = 1'000'000'000;

void append(RestorePlan& plan, std::string_view part) {
    for (const char c : part) {
        if (plan.size < plan.bytes.size()) {
            plan.bytes[plan.size++] = c;
        }
    }
}

// The bytes that switch off what is on, and the answers to drop behind them.
void switch_off(RestorePlan& plan, const TerminalState& state, const Situation& situation) {
    // A synchronized update left open would keep the terminal from showing
    // anything more.
    append(plan, kEndSync);
    // Play's flags are popped on the screen they were pushed on, before it
    // is left; the prompts' entry lies under them on the main screen.
    if (state.keyboard_flags) {
        append(plan, kPopFlags);
    }
    if (state.focus_reports) {
        append(plan, kFocusReportsOff);
    }
    if (state.cursor_hidden) {
        append(plan, kShowCursor);
    }
    if (state.alternate_screen) {
        append(plan, kLeaveAlternateScreen);
    }
    if (state.prompt_flags) {
        append(plan, kPopFlags);
    }
    append(plan, kReset);

    if (state.reply_due) {
        ++plan.answers;
        plan.answers_until = situation.reply_deadline;
    }
    if (state.keyboard_flags || state.prompt_flags) {
        // The pop goes out with a request behind it: what the terminal
        // encoded as keys before it took the pop (the release of Ctrl+C or
        // Ctrl+Z) comes ahead of the answer, and must not reach the shell.
        append(plan, kRequestAttributes);
        ++plan.answers;
        const std::int64_t barrier =
            situation.now + static_cast<std::int64_t>(kReplySeconds * kNanoseconds);
        plan.answers_until = plan.answers_until > barrier ? plan.answers_until : barrier;
    }
}

}  // namespace

RestorePlan plan_restore(const TerminalState& state, const Situation& situation) {
    RestorePlan plan;
    const RestorePlan::Record given_back = situation.how == Leaving::Stop
                                               ? RestorePlan::Record::GivenBack
                                               : RestorePlan::Record::Cleared;
    if (situation.given_back) {
        // Restored for the stop already; a second stop finds it so too.
        plan.record = given_back;
        return plan;
    }
    if (situation.in_background) {
        // The terminal is the shell's, and its modes are the shell's:
        // nothing may be written or set, and what is on stays recorded.
        return plan;
    }
    plan.record = given_back;
    TerminalState switched = state;
    switched.input = InputMode::Found;
    // Play may have been cut short with a frame half written; the prompts
    // end every text they write with the reset, and open no update.
    if (state.input == InputMode::Keys || switched != TerminalState{}) {
        switch_off(plan, state, situation);
    }
    plan.quiet_first = plan.answers > 0 && state.input != InputMode::Keys;
    if (state.input == InputMode::Keys || plan.answers > 0) {
        // What was typed in play, or sent in answer, is nobody's input.
        plan.modes = ModesBack::FoundDroppingInput;
    } else if (state.input == InputMode::Line) {
        plan.modes = ModesBack::Found;
    }
    return plan;
}

}  // namespace kirbalush::posix
