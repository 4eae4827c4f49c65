// How the game learns which keys are held, settled together with the terminal
// it runs in: the keyboard protocol where the terminal confirms it, its
// auto-repeat where not, and the way back to line mode for the end prompt.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "keys/input_event.h"
#include "keys/key_state.h"
#include "terminal/terminal_state.h"

namespace kirbalush {

// An answer normally comes within milliseconds; the rest is for slow links.
inline constexpr double kReplySeconds = 1.0;
// Without release events the end of a hold shows only as silence, and it
// must outlast the longest usual auto-repeat delay (X11: 660 ms).
inline constexpr double kQuietSeconds = 0.75;

// The negotiation itself, kept pure: it is fed input events with their times
// (seconds on a monotonic clock) and says what to write. It never touches the
// terminal: the caller writes take_output(), and reads input until deadline()
// while waiting() is true, feeding what arrives and calling advance().
class KeyModes {
public:
    enum class Source {
        Terminal,  // a terminal, asked for release events; auto-repeat where it has none
        Console,   // a console that reports presses and releases by itself
        // A terminal the game can read but not write to: nothing can be
        // asked or switched on, so its keys are its auto-repeat.
        Unasked,
    };

    enum class State {
        Line,             // the prompts: the terminal's own line mode
        Asking,           // before the first prompt: did a program leave keyboard flags on?
        Probing,          // asked whether the terminal speaks the keyboard protocol
        Confirming,       // flags pushed and read back: are release events really on?
        Releases,         // play, with press and release events
        Repeats,          // play, with presses and auto-repeats only
        AwaitingRelease,  // end prompt on a console: waiting until every key is let go
        Barrier,          // end prompt: flags popped, dropping what was sent before
        Quieting,         // end prompt: waiting until auto-repeat falls silent
        Done,             // line mode again, for the end prompt's line
    };

    // The switches of the terminal's state that the negotiation owns.
    static constexpr std::uint8_t kOwnSwitches =
        TerminalState::bit(Switch::KeyboardFlags) | TerminalState::bit(Switch::FocusReports);

    // What to write, and how many device attributes requests are in it:
    // each answer that comes is the negotiation's, unless a request written
    // before it is still unanswered.
    struct Said {
        std::string bytes;
        int requests = 0;
    };

    explicit KeyModes(Source source) : source_(source) {}

    // Before the first prompt: asks whether a program before the game left
    // keyboard flags on, under which the line discipline would echo Enter
    // as its escape code.
    void ask(double now);
    // Whether a program before the game left keyboard flags on, so that the
    // prompts need an entry of no flags pushed over them (kPushNoFlags) to
    // get their keys as plain text.
    bool flags_found_on() const { return flags_found_on_; }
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

    // What to write, in order; taking it empties the queue.
    Said take_output();
    bool waiting() const;
    double deadline() const;
    bool is_held(Key key, double now);
    // An Enter pressed after the prompt showed, while the keys were still
    // the game's, answers the prompt.
    bool answered() const { return answered_; }
    // The end-of-input character typed at a prompt while the keys were
    // still the game's: input has ended as surely as in the line mode.
    bool ended() const { return ended_; }
    // Whether a key that was no repeat of one held when play ended was
    // typed at the end prompt while the keys were still the game's: the
    // line is then the game's to read to its end, as nothing echoed what
    // came so far.
    bool line_begun() const { return line_begun_; }
    // What was typed for that line, from its first key on, up to the Enter.
    const std::vector<InputEvent>& line() const { return line_; }
    State state() const { return state_; }
    // Which of kOwnSwitches the negotiation has on, as TerminalState's bits.
    std::uint8_t switched() const;
    // Whether the terminal has answered a request of the negotiation's.
    bool terminal_answers() const { return terminal_answers_; }
    // How many of the negotiation's requests it still waits to have
    // answered: one, or none once it has its answer or has given up.
    int answers_awaited() const;

private:
    struct HeldBack {
        InputEvent event;
        double at;
        bool before_push;
    };

    void probe(double now);
    // Asks for the device attributes, whose answer ends every answer asked
    // before it.
    void request_attributes();
    // What an event does in the states of the start and of the end.
    void feed_asking(const InputEvent& event);
    void feed_probing(const InputEvent& event, double now);
    void feed_confirming(const InputEvent& event, double now);
    void feed_end(const InputEvent& event, double now);
    void choose_releases();
    void choose_repeats();
    void pop_flags(double now);
    void quiet_or_done(double now);
    // Whether the event is the repeat of a key held when play ended: the
    // one thing the end drops.
    bool repeats_a_held_key(const InputEvent& event) const;
    // Whether the event is the line's: typed, and no repeat of a held key.
    bool types(const InputEvent& event) const;

    Source source_;
    State state_ = State::Line;
    Said output_;
    double deadline_ = 0;
    double quiet_since_ = 0;
    bool flags_replied_ = false;
    int found_flags_ = 0;
    int confirmed_flags_ = 0;
    bool flags_found_on_ = false;
    bool terminal_answers_ = false;
    bool answered_ = false;
    bool ended_ = false;
    // Key events that arrive while the mode is still open wait for it.
    std::vector<HeldBack> held_back_;
    // The key that auto-repeat would repeat: the last one pressed in play.
    std::optional<Key> last_pressed_;
    std::array<bool, kKeyCount> held_at_end_{};
    std::vector<InputEvent> line_;
    bool line_begun_ = false;
    std::size_t line_passed_on_ = 0;  // the line's keys up to the last end-of-input character
    // A tap shorter than a tick still acts once, as a player expects.
    ReleasingKeys releasing_{true};
    RepeatingKeys repeating_;
};

}  // namespace kirbalush
