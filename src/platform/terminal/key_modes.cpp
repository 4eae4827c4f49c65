// The key-mode negotiation with the terminal.
#include "terminal/key_modes.h"

#include <algorithm>
#include <cassert>

#include "terminal/protocol.h"

namespace kirbalush {

namespace {

// Long enough for the player to let go of Q after the last tick.
constexpr double kReleaseWaitSeconds = 5.0;
// Without release events the end of a hold shows only as silence, and it
// must outlast the longest usual auto-repeat delay (X11: 660 ms).
constexpr double kQuietSeconds = 0.75;
constexpr double kQuietCapSeconds = 3.0;

bool is_key_event(const InputEvent& event) {
    return event.kind == InputKind::Press || event.kind == InputKind::Repeat ||
           event.kind == InputKind::Release || event.kind == InputKind::FocusOut;
}

}  // namespace

void KeyModes::begin(double now) {
    assert(state_ == State::Line);
    if (source_ == Source::Console) {
        state_ = State::Releases;
        return;
    }
    probe(now);
}

void KeyModes::probe(double now) {
    // Only a flags answer ahead of the device attributes means the terminal
    // speaks the protocol. Pushing flags without asking first would make an
    // old Linux console restore the cursor instead.
    output_ += kQueryFlags;
    output_ += kRequestAttributes;
    flags_replied_ = false;
    deadline_ = now + kReplySeconds;
    state_ = State::Probing;
}

void KeyModes::feed(const InputEvent& event, double now) {
    switch (state_) {
    case State::Probing:
        if (event.kind == InputKind::FlagsReply) {
            flags_replied_ = true;
        } else if (event.kind == InputKind::DeviceAttributes) {
            if (flags_replied_) {
                // Some terminals answer the query but take only part of the
                // flags; only the flags read back after the push count.
                output_ += kPushFlags;
                output_ += kQueryFlags;
                output_ += kRequestAttributes;
                confirmed_flags_ = 0;
                deadline_ = now + kReplySeconds;
                state_ = State::Confirming;
            } else {
                choose_repeats();
            }
        } else if (is_key_event(event)) {
            held_back_.push_back({event, now, true});
        }
        return;
    case State::Confirming:
        if (event.kind == InputKind::FlagsReply) {
            confirmed_flags_ = event.flags;
        } else if (event.kind == InputKind::DeviceAttributes) {
            if ((confirmed_flags_ & kReleaseFlags) == kReleaseFlags) {
                choose_releases();
            } else {
                output_ += kPopFlags;
                choose_repeats();
            }
        } else if (is_key_event(event)) {
            held_back_.push_back({event, now, false});
        }
        return;
    case State::Releases:
        releasing_.apply(event);
        return;
    case State::Repeats:
        repeating_.apply(event, now);
        return;
    case State::AwaitingRelease:
        if (event.kind == InputKind::Enter) {
            answered_ = true;
            return;
        }
        releasing_.apply(event);
        if (!releasing_.any_held()) {
            pop_flags(now);
        }
        return;
    case State::Barrier:
        if (event.kind == InputKind::Enter) {
            answered_ = true;
        } else if (event.kind == InputKind::DeviceAttributes) {
            state_ = State::Done;
        }
        return;
    case State::Quieting:
        // Play read all input, so an Enter now can only have been pressed
        // after the prompt appeared.
        if (event.kind == InputKind::Enter) {
            answered_ = true;
            state_ = State::Done;
        } else {
            quiet_since_ = now;
        }
        return;
    case State::Done:
        // The rest of the read that settled the end prompt: an Enter in it
        // was pressed for the prompt, and the line mode will not see it.
        if (event.kind == InputKind::Enter) {
            answered_ = true;
        }
        return;
    case State::Line:
        return;
    }
}

void KeyModes::advance(double now) {
    if (!waiting() || now < deadline()) {
        return;
    }
    switch (state_) {
    case State::Probing:
        choose_repeats();  // a silent terminal: any late answer is ignored
        return;
    case State::Confirming:
        output_ += kPopFlags;
        choose_repeats();
        return;
    case State::AwaitingRelease:
        pop_flags(now);
        return;
    default:
        state_ = State::Done;
        return;
    }
}

void KeyModes::choose_releases() {
    output_ += kFocusReportsOn;
    state_ = State::Releases;
    for (const HeldBack& held : held_back_) {
        releasing_.apply(held.event);
        // A press sent before the push has no release coming: a tap.
        if (held.before_push && held.event.kind == InputKind::Press) {
            releasing_.apply({InputKind::Release, held.event.key});
        }
    }
    held_back_.clear();
}

void KeyModes::choose_repeats() {
    output_ += kFocusReportsOn;
    state_ = State::Repeats;
    for (const HeldBack& held : held_back_) {
        repeating_.apply(held.event, held.at);
    }
    held_back_.clear();
}

void KeyModes::end_play(double now) {
    switch (state_) {
    case State::Releases:
        // Q is usually still down: wait for its release, so that neither the
        // release nor auto-repeated q's reach the prompt's line.
        state_ = State::AwaitingRelease;
        deadline_ = now + kReleaseWaitSeconds;
        if (!releasing_.any_held()) {
            pop_flags(now);
        }
        return;
    case State::Repeats:
        output_ += kFocusReportsOff;
        state_ = State::Quieting;
        quiet_since_ = now;
        deadline_ = now + kQuietCapSeconds;
        return;
    case State::Confirming:
        // Input ended while the terminal was still being asked.
        output_ += kPopFlags;
        state_ = State::Done;
        return;
    default:
        state_ = State::Done;
        return;
    }
}

void KeyModes::pop_flags(double now) {
    if (source_ == Source::Console) {
        state_ = State::Done;
        return;
    }
    // Whatever the terminal encoded before it took the pop arrives ahead of
    // the answer to this request: everything up to it is dropped.
    output_ += kPopFlags;
    output_ += kFocusReportsOff;
    output_ += kRequestAttributes;
    deadline_ = now + kReplySeconds;
    state_ = State::Barrier;
}

void KeyModes::resumed(bool given_back, double now) {
    // Keys seen before the stop had their releases go to someone else.
    held_back_.clear();
    switch (state_) {
    case State::Probing:
    case State::Confirming:
        if (given_back) {
            // The stop popped any flags and dropped the answers: ask anew.
            probe(now);
        } else {
            // The question still stands, and its answers are on their way.
            deadline_ = now + kReplySeconds;
        }
        return;
    case State::Releases:
        // After a stop we did not see (SIGSTOP) the flags are still pushed:
        // a second push would outlive the pop at exit, so they are set.
        output_ += given_back ? kPushFlags : kSetFlags;
        output_ += kFocusReportsOn;
        releasing_.release_all();
        return;
    case State::Repeats:
        output_ += kFocusReportsOn;
        repeating_.release_all();
        return;
    case State::AwaitingRelease:
        releasing_.release_all();
        if (given_back) {
            state_ = State::Done;
        } else {
            pop_flags(now);
        }
        return;
    case State::Barrier:
    case State::Quieting:
        state_ = State::Done;
        return;
    case State::Line:
    case State::Done:
        return;
    }
}

std::string KeyModes::take_output() {
    std::string taken;
    taken.swap(output_);
    return taken;
}

bool KeyModes::waiting() const {
    switch (state_) {
    case State::Probing:
    case State::Confirming:
    case State::AwaitingRelease:
    case State::Barrier:
    case State::Quieting:
        return true;
    default:
        return false;
    }
}

double KeyModes::deadline() const {
    if (state_ == State::Quieting) {
        return std::min(quiet_since_ + kQuietSeconds, deadline_);
    }
    return deadline_;
}

bool KeyModes::in_key_mode() const {
    return state_ != State::Line && state_ != State::Done;
}

bool KeyModes::is_held(Key key, double now) {
    switch (state_) {
    case State::Releases:
        return releasing_.test(key);
    case State::Repeats:
        return repeating_.test(key, now);
    default:
        return false;
    }
}

TerminalState KeyModes::terminal_state() const {
    TerminalState terminal;
    const bool terminal_source = source_ == Source::Terminal;
    terminal.keyboard_flags =
        terminal_source && (state_ == State::Confirming || state_ == State::Releases ||
                            state_ == State::AwaitingRelease);
    terminal.focus_reports =
        terminal_source &&
        (state_ == State::Releases || state_ == State::Repeats || state_ == State::AwaitingRelease);
    terminal.reply_due =
        state_ == State::Probing || state_ == State::Confirming || state_ == State::Barrier;
    return terminal;
}

}  // namespace kirbalush
