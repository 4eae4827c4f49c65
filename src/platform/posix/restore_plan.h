// What giving the terminal back takes, and taking it again after a stop,
// decided apart from doing it: pure functions of what is switched on and how
// the game is leaving, which the taken terminal carries out
// (taken_terminal.h).
//
// Contract: async-signal-safe (no allocation, no locks): they are computed
// inside the signal handlers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "console/escapes.h"
#include "console/switching_off.h"
#include "terminal/protocol.h"
#include "terminal/terminal_state.h"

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

// The most a restore writes: every switch on, between the end of an update
// and the colour reset, with a request behind them.
inline constexpr std::size_t kMostRestoreBytes =
    kEndSync.size() + most_bytes_switching_off() + kReset.size() + kRequestAttributes.size();

struct RestorePlan {
    // Whether what waits to be written to the terminal is dropped first:
    // frames it has not taken yet, which a slow terminal would show before
    // it gets the terminal back, when play is interrupted or stopped.
    bool discard_output = false;
    // Written to the terminal, in this order; nothing where the terminal's
    // screen and keyboard were never switched. Sized for the most there can
    // be, so nothing is ever cut off.
    std::array<char, kMostRestoreBytes> bytes{};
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

// After a continue, in the foreground again: what is recorded as on, and
// the input mode to set again, where the shell set its own meanwhile.
struct ResumePlan {
    TerminalState recorded;
    std::optional<InputMode> input;
};
// `given_back`: the terminal was given back for the stop, and the record
// says only what was kept over it.
ResumePlan plan_resume(const TerminalState& recorded, bool given_back);

// What the game does with a key that its terminal's modes name a signal
// key (Ctrl+C, Ctrl+\, Ctrl+Z) where the key reaches it as input: it sends
// the signal as the line discipline would, to the terminal's foreground
// process group, so that the script or pipeline that started the game
// stops or ends with it.
struct SignalKeyPlan {
    // Given back first, where the signal stops or ends the game: the shell
    // takes the terminal as soon as the rest of the job has stopped or
    // ended, which may be before the game's own handler has run.
    std::optional<Leaving> give_back_first;
    // Sent to the foreground group; else raised in the game alone, which
    // has no such group without a controlling terminal.
    bool to_foreground_group = false;
};
// `ignored`: the game was started with the signal ignored (one started from
// a background job ignores Ctrl+\), which leaves it playing, as the line
// discipline's signal would.
SignalKeyPlan plan_signal_key(int signal_number, bool ignored, bool has_foreground_group);

}  // namespace kirbalush::posix
