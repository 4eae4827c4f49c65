// Giving the terminal back on POSIX systems, as it was found.
//
// Contract: the one restore, used by every way out (posix_signals.h). It
// switches off what the record says is on (posix_record.h). A terminal that
// was given back for a stop is not touched again, and neither is one whose
// foreground belongs to another job: the shell owns it then. A request still
// unanswered gets a short, bounded time for its answer to arrive, which is
// dropped (posix_replies.h); so does a pop of the keyboard flags, which goes
// out with a request behind it, so that keys the terminal reported before it
// took the pop are dropped as well.
#pragma once

namespace kirbalush::posix {

// Prepares the bytes the restore writes; once, before any handler can run.
void prepare_restore();

// The restore itself, safe inside a signal handler. True when the terminal
// is the shell's again: restored now, or given back before.
bool restore_terminal();

// Gives the terminal back as at exit; nothing when nothing is switched on.
void restore_at_exit();

}  // namespace kirbalush::posix
