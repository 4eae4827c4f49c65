// The key-mode negotiation's way back to line mode for the end prompt, and
// its way back into play after a stop.
#include "terminal/key_modes.h"

#include "terminal/protocol.h"

namespace kirbalush {

namespace {

// Long enough for the player to let go of Q after the last tick.
constexpr double kReleaseWaitSeconds = 5.0;

}  // namespace

void KeyModes::end_play(double now) {
    answered_ = false;
    ended_ = false;
    line_.clear();
    line_begun_ = false;
    line_passed_on_ = 0;
    // The keys whose repeats the end drops: those down where releases tell,
    // and otherwise the one auto-repeat would repeat.
    held_at_end_.fill(false);
    for (std::size_t key = 0; key < kKeyCount; ++key) {
        held_at_end_[key] = releasing_.down(static_cast<Key>(key));
    }
    if (state_ == State::Repeats && last_pressed_) {
        held_at_end_[key_index(*last_pressed_)] = true;
    }
    switch (state_) {
    case State::Releases:
        if (source_ == Source::Console) {
            // Q is usually still down: its auto-repeat must not type q's
            // into the prompt's line, so the line waits for its release.
            state_ = State::AwaitingRelease;
            deadline_ = now + kReleaseWaitSeconds;
            if (!releasing_.any_held()) {
                state_ = State::Done;
            }
            return;
        }
        // The flags are popped at once, on the screen they were pushed on,
        // so that the end prompt can show on the main screen at once.
        pop_flags(now);
        return;
    case State::Repeats:
        if (source_ == Source::Terminal) {
            output_.bytes += kFocusReportsOff;
        }
        state_ = State::Quieting;
        quiet_since_ = now;
        return;
    case State::Confirming:
        // Input ended while the terminal was still being asked.
        output_.bytes += kPopFlags;
        state_ = State::Done;
        return;
    default:
        state_ = State::Done;
        return;
    }
}

void KeyModes::pop_flags(double now) {
    // Whatever the terminal encoded before it took the pop arrives ahead of
    // the answer to this request: everything up to it is dropped.
    output_.bytes += kPopFlags;
    output_.bytes += kFocusReportsOff;
    request_attributes();
    deadline_ = now + kReplySeconds;
    state_ = State::Barrier;
}

void KeyModes::quiet_or_done(double now) {
    if (answered_ || ended_ || line_begun_ || !releasing_.any_held()) {
        state_ = State::Done;
        return;
    }
    // A key still down when the flags went: its auto-repeat now comes as
    // plain text, and only silence tells when it was let go.
    state_ = State::Quieting;
    quiet_since_ = now;
}

bool KeyModes::repeats_a_held_key(const InputEvent& event) const {
    return (event.kind == InputKind::Press || event.kind == InputKind::Repeat ||
            event.kind == InputKind::Typed) &&
           held_at_end_[key_index(*event.key)];
}

bool KeyModes::types(const InputEvent& event) const {
    switch (event.kind) {
    case InputKind::Text:
    case InputKind::Control:
        return true;
    case InputKind::Press:
    case InputKind::Repeat:
    case InputKind::Typed:
        return !repeats_a_held_key(event);
    default:
        return false;
    }
}

void KeyModes::feed_end(const InputEvent& event, double now) {
    if (event.kind == InputKind::Enter && !ended_) {
        answered_ = true;
    } else if (event.kind == InputKind::EndOfInput && !answered_) {
        // As the line discipline has it: at the start of a line input ends;
        // after a line half typed, the line is only passed on, and the next
        // one ends it.
        ended_ = line_.size() == line_passed_on_;
        line_passed_on_ = line_.size();
    }
    if (event.kind == InputKind::Release) {
        held_at_end_[key_index(*event.key)] = false;
    }
    // Only the repeats of a key held when play ended are dropped: any other
    // key was typed for the line, and a keyboard repeats only the key
    // pressed last, so from it on nothing is a repeat any more.
    if (!answered_ && !ended_ && types(event)) {
        line_.push_back(event);
        line_begun_ = true;
        held_at_end_.fill(false);
    }
    switch (state_) {
    case State::AwaitingRelease:
        releasing_.apply(event);
        if (ended_ || line_begun_ || !releasing_.any_held()) {
            state_ = State::Done;
        }
        return;
    case State::Barrier:
        // The releases the terminal sent before it took the pop still tell
        // which keys are down. The barrier's answer is waited for even where
        // the line has begun: the line mode would echo it.
        releasing_.apply(event);
        if (event.kind == InputKind::DeviceAttributes) {
            quiet_or_done(now);
        }
        return;
    case State::Quieting:
        // Play read all input, so an Enter now can only have been pressed
        // after the prompt appeared. A held key's repeats are dropped for as
        // long as they come: on a slow terminal the prompt shows seconds
        // after Q, and the player holds Q until it does.
        if (answered_ || ended_ || line_begun_) {
            state_ = State::Done;
        } else if (repeats_a_held_key(event)) {
            quiet_since_ = now;
        }
        return;
    default:
        // Done: the rest of the read that settled the end prompt, and the
        // line the game reads on. An Enter in it was pressed for the prompt,
        // and the line mode will not see it; what was typed in it is the
        // line's.
        return;
    }
}

void KeyModes::resumed(bool given_back, double now) {
    // Keys seen before the stop had their releases go to someone else.
    held_back_.clear();
    switch (state_) {
    case State::Asking:
        if (given_back) {
            state_ = State::Line;
            ask(now);
        } else {
            deadline_ = now + kReplySeconds;
        }
        return;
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
        if (source_ == Source::Terminal) {
            // After a stop we did not see (SIGSTOP) the flags are still
            // pushed: a second push would outlive the pop at exit, so they
            // are set.
            output_.bytes += given_back ? kPushFlags : kSetFlags;
            output_.bytes += kFocusReportsOn;
        }
        releasing_.release_all();
        return;
    case State::Repeats:
        if (source_ == Source::Terminal) {
            output_.bytes += kFocusReportsOn;
        }
        repeating_.release_all();
        return;
    case State::Barrier:
        releasing_.release_all();
        if (given_back) {
            state_ = State::Done;
        } else {
            deadline_ = now + kReplySeconds;
        }
        return;
    case State::AwaitingRelease:
    case State::Quieting:
        releasing_.release_all();
        state_ = State::Done;
        return;
    case State::Line:
    case State::Done:
        return;
    }
}

}  // namespace kirbalush
