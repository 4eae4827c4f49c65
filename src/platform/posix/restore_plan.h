// What giving the terminal back takes, decided apart from doing it: a pure
// function of what is switched on and how the game is leaving, which the
// signal handlers and the exit carry out (posix_restore.h).
//
// Contract: async-signal-safe (no allocation, no locks): it is computed
// inside the signal handlers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/terminal_state.h"

namespace kirbalush::posix {

enum class Leaving {
    Exit,    // the end of the program, normal or by exit()
    Signal,  // a signal that ends it: Ctrl+C, SIGTERM, a closed pipe, a crash, ...
    Stop,    // Ctrl+Z or SIGTSTP: the game goes on after `fg`
};

struct Situation {
    Leaving how = Leaving::Exit;
    // Restored for a stop already: the shell has had the terminal since.
    bool given_back = false;
    // Another job has the terminal's foreground: the shell owns it.
    bool in_background = false;
    std::int64_t now = 0;             // nanoseconds on a monotonic clock
    std::int64_t reply_deadline = 0;  // when the answer of a question still out is due
};

// How the input modes are put back.
enum class ModesBack {
    Keep,                // the game never changed them
    Found,               // as found; a line typed at a prompt stays for the shell
    FoundDroppingInput,  // as found, dropping what was typed in play or sent in answer
};

struct RestorePlan {
    // Written to the terminal, in this order; nothing where the terminal's
    // screen and keyboard were never switched.
    std::array<char, 96> bytes{};
    std::size_t size = 0;
    // Device attributes answers to read and drop, until `answers_until`.
    int answers = 0;
    std::int64_t answers_until = 0;
    // Whether the echo goes off before anything is written: a line mode
    // would echo the answers as they come, before they can be dropped.
    bool quiet_first = false;
    ModesBack modes = ModesBack::Keep;
    // What the record says afterwards.
    enum class Record {
        Unchanged,  // nothing was given back: what is on stays on
        Cleared,    // nothing is on any more
        // Given back for a stop: nothing is on, and the resume sets up
        // again what was, starting with the input mode kept for it.
        GivenBack,
    };
    Record record = Record::Unchanged;

    std::string_view written() const { return {bytes.data(), size}; }
};

RestorePlan plan_restore(const TerminalState& state, const Situation& situation);

}  // namespace kirbalush::posix
