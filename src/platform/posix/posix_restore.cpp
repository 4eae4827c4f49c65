// Giving the terminal back on POSIX systems, as it was found.
#include "posix/posix_restore.h"

#include <termios.h>

#include "posix/posix_job_control.h"
#include "posix/posix_output.h"
#include "posix/posix_record.h"
#include "posix/posix_replies.h"

namespace kirbalush::posix {

// Loads the record's word once, so that the plan and the state stored afterwards come from the
// same snapshot, then carries out the plan's steps in a fixed order: echo off, bytes out, answers
// dropped, modes back, record updated.
bool restore_terminal(Leaving how) {
    TerminalRecord& terminal = record();
    const int bits = terminal.bits.load();
    Situation situation;
    situation.how = how;
    situation.given_back = given_back_in(bits);
    situation.in_background = !situation.given_back && in_background();
    situation.now = now_nanoseconds();
    situation.reply_deadline = terminal.reply_deadline.load();
    const TerminalState state = state_of(bits);
    const RestorePlan plan = plan_restore(state, situation);

    if (plan.quiet_first) {
        ::tcsetattr(terminal.input, TCSANOW, &terminal.key_modes);
    }
    if (plan.size > 0 && terminal.terminal >= 0) {
        write_all(terminal.terminal, plan.written());
    }
    // This comes before the found modes return: with those set, the terminal could echo the
    // answers and hold them back until a line ends.
    if (plan.answers > 0) {
        discard_replies(terminal.input, plan.answers, plan.answers_until);
    }
    switch (plan.modes) {
    case ModesBack::Keep:
        break;
    case ModesBack::Found:
        ::tcsetattr(terminal.input, TCSANOW, &terminal.found);
        break;
    // TCSAFLUSH also discards input received but not yet read, which TCSANOW above leaves for the
    // shell.
    case ModesBack::FoundDroppingInput:
        ::tcsetattr(terminal.input, TCSAFLUSH, &terminal.found);
        break;
    }
    switch (plan.record) {
    case RestorePlan::Record::Unchanged:
        return false;
    case RestorePlan::Record::Cleared:
        terminal.bits.store(0);
        return true;
    // Only the input mode and the mark survive, so a second restore before the resume writes
    // nothing.
    case RestorePlan::Record::GivenBack: {
        TerminalState kept;
        kept.input = state.input;
        terminal.bits.store(bits_of(kept, true));
        return true;
    }
    }
    return false;
}

void restore_at_exit() {
    restore_terminal(Leaving::Exit);
}

}  // namespace kirbalush::posix
