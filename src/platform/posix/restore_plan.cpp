// What giving the terminal back takes.
#include "posix/restore_plan.h"

#include <signal.h>

#include <algorithm>
#include <cassert>

#include "terminal/key_modes.h"

namespace kirbalush::posix {

namespace {

constexpr std::int64_t kNanoseconds = 1'000'000'000;

void append(RestorePlan& plan, std::string_view part) {
    // The buffer holds the most there can be: see kMostRestoreBytes.
    assert(plan.size + part.size() <= plan.bytes.size());
    for (const char c : part) {
        plan.bytes[plan.size++] = c;
    }
}

// The bytes that switch off what is on, and the answers to drop behind them.
void switch_off(RestorePlan& plan, const TerminalState& state, const Situation& situation) {
    // A synchronized update left open would keep the terminal from showing
    // anything more.
    append(plan, kEndSync);
    for_each_switched_off(state, [&plan](std::string_view bytes) { append(plan, bytes); });
    append(plan, kReset);

    const bool popped = state.on(Switch::KeyboardFlags) || state.on(Switch::PromptEntry);
    if (popped || state.answers_due > 0) {
        // A request goes out behind everything: terminals answer in order, so
        // its answer comes after every answer still due, and after whatever
        // the terminal encoded as keys before it took a pop (the release of
        // Ctrl+C or Ctrl+Z). None of it may reach the shell.
        append(plan, kRequestAttributes);
        plan.answers = state.answers_due + 1;
        const std::int64_t barrier =
            situation.now + static_cast<std::int64_t>(kReplySeconds * kNanoseconds);
        plan.answers_until = std::max(situation.reply_deadline, barrier);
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
    // Frames the terminal has not taken yet are dropped when the game is
    // interrupted or stopped, not what it wrote last at its end.
    plan.discard_output = state.input == InputMode::Keys && situation.how != Leaving::Exit;
    plan.quiet_first = plan.answers > 0 && state.input != InputMode::Keys;
    if (state.input == InputMode::Keys || plan.answers > 0) {
        // What was typed in play, or sent in answer, is nobody's input.
        plan.modes = ModesBack::FoundDroppingInput;
    } else if (state.input == InputMode::Line) {
        plan.modes = ModesBack::Found;
    }
    return plan;
}

ResumePlan plan_resume(const TerminalState& recorded, bool given_back) {
    ResumePlan plan;
    plan.recorded = given_back ? kept_over_stop(recorded) : recorded;
    // The shell set its own modes while the game was stopped, whether or not
    // the game gave the terminal back.
    if (plan.recorded.input != InputMode::Found) {
        plan.input = plan.recorded.input;
    }
    return plan;
}

SignalKeyPlan plan_signal_key(int signal_number, bool ignored, bool has_foreground_group) {
    SignalKeyPlan plan;
    if (!ignored) {
        plan.give_back_first = signal_number == SIGTSTP ? Leaving::Stop : Leaving::Signal;
    }
    plan.to_foreground_group = has_foreground_group;
    return plan;
}

}  // namespace kirbalush::posix
