// Giving the terminal back on POSIX systems, as it was found.
//
// Contract: the one restore, used by every way out (posix_signals.h): it
// carries out the plan (restore_plan.h) for what the record says is on
// (posix_record.h), and only that: the decisions are the plan's. Safe inside
// a signal handler.
#pragma once

#include "posix/restore_plan.h"

namespace kirbalush::posix {

// Gives the terminal back for leaving `how`. True when the shell has the
// terminal afterwards (restored now, or before a stop).
bool restore_terminal(Leaving how);

// Gives the terminal back as at exit; nothing when nothing is switched on.
void restore_at_exit();

}  // namespace kirbalush::posix
