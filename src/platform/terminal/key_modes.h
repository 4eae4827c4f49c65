// How the game learns which keys are held, settled together with the terminal
// it runs in: the keyboard protocol where the terminal confirms it, its
// auto-repeat where not, and the way back to line mode for the end prompt.
#pragma once

#include <string>
#include <vector>

#include "keys/input_event.h"
#include "keys/key_state.h"

namespace kirbalush {

// What the game has switched on in the terminal besides its input modes, so
// that every way out can switch it off again.
struct TerminalState {
    bool keyboard_flags = false;  // keyboard-protocol flags pushed
    bool focus_reports = false;
    // A request is out whose answers end with the device attributes; they
    // must not be left for the shell to read.
    bool reply_due = false;
    // The frames are drawn on the alternate screen.
    bool alternate_screen = false;
    bool operator==(const TerminalState&) const = default;
};

// An answer normally comes within milliseconds; the rest is for slow links.
inline constexpr double kReplySeconds = 1.0;

// The negotiation itself, kept pure: it is fed input events with their times
// (seconds on a monotonic clock) and says what to write. It never touches the
// terminal: the caller writes take_output(), and reads input until deadline()
// while waiting() is true, feeding what arrives and calling advance().
class KeyModes {
public:
    enum class Source {
        Terminal,  // a terminal, asked for release events; auto-repeat where it has none
        Console,   // a console that reports presses and releases by itself
    };

    enum class State {
        Line,             // before play: the terminal's own line mode
        Probing,          // asked whether the terminal speaks the keyboard protocol
        Confirming,       // flags pushed and read back: are release events really on?
        Releases,         // play, with press and release events
        Repeats,          // play, with presses and auto-repeats only
        AwaitingRelease,  // end prompt: waiting until every key is let go
        Barrier,          // end prompt: flags popped, dropping what was sent before
        Quieting,         // end prompt: waiting until auto-repeat falls silent
        Done,             // line mode again, for the end prompt's line
    };

    explicit KeyModes(Source source) : source_(source) {}

    // The player has answered the first prompt: play is about to begin.
    void begin(double now);
    // One event that arrived at `now`.
    void feed(const InputEvent& event, double now);
    // Lets the deadlines passed by `now` take effect.
    void advance(double now);
    // Play is over and the end prompt shows (or input ended before play
    // could begin).
    void end_play(double now);
    // The game was stopped and is running again in the foreground;
    // `given_back` says whether the terminal was restored before the stop.
    void resumed(bool given_back, double now);

    // The bytes to write, in order; taking them empties the queue.
    std::string take_output();
    bool waiting() const;
    double deadline() const;
    // Between the first prompt's Enter and the end prompt's line: input is
    // byte-wise and unechoed then.
    bool in_key_mode() const;
    bool is_held(Key key, double now);
    // An Enter pressed after the end prompt showed answers the prompt.
    bool answered() const { return answered_; }
    State state() const { return state_; }
    TerminalState terminal_state() const;

private:
    struct HeldBack {
        InputEvent event;
        double at;
        bool before_push;
    };

    void probe(double now);
    // What an event does in the states of the start and of the end.
    void feed_probing(const InputEvent& event, double now);
    void feed_confirming(const InputEvent& event, double now);
    void feed_end(const InputEvent& event, double now);
    void choose_releases();
    void choose_repeats();
    void pop_flags(double now);

    Source source_;
    State state_ = State::Line;
    std::string output_;
    double deadline_ = 0;
    double quiet_since_ = 0;
    bool flags_replied_ = false;
    int confirmed_flags_ = 0;
    bool answered_ = false;
    // Key events that arrive while the mode is still open wait for it.
    std::vector<HeldBack> held_back_;
    // A tap shorter than a tick still acts once, as a player expects.
    ReleasingKeys releasing_{true};
    RepeatingKeys repeating_;
};

}  // namespace kirbalush
