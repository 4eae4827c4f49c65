// The key-mode negotiation's way back to line mode for the end prompt, and
// its way back into play after a stop.
#include "terminal/key_modes.h"

#include "terminal/protocol.h"

namespace kirbalush {

namespace {

// Long enough for the player to let go of Q after the last tick.
constexpr double kReleaseWaitSeconds = 5.0;
// The longest the end prompt waits for auto-repeat to fall silent.
constexpr double kQuietCapSeconds = 3.0;

}  // namespace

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

void KeyModes::feed_end(const InputEvent& event, double now) {
    switch (state_) {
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
    default:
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

}  // namespace kirbalush
