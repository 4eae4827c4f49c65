// The key-mode negotiation with the terminal.
#include "terminal/key_modes.h"

#include <cassert>
#include <utility>

#include "terminal/protocol.h"

namespace kirbalush {

namespace {

// Settles whether play follows release events or auto-repeat, writing nothing itself: requests
// collect in output_ and state_ records which answer is due. begin() enters probe() for a
// terminal, feed() hands each event to the handler of the current state, and advance() steps in
// when no answer came by the deadline. Key events that arrive before the choice wait in held_back_
// with their times, and choose_releases() or choose_repeats() replays them in order into the
// tracker that is_held() then asks.
bool is_key_event(const InputEvent& event) {
    return event.kind == InputKind::Press || event.kind == InputKind::Repeat ||
           event.kind == InputKind::Release || event.kind == InputKind::Typed ||
           event.kind == InputKind::FocusOut;
}

}  // namespace

void KeyModes::ask(double now) {
    assert(state_ == State::Line);
    if (source_ != Source::Terminal) {
        return;
    }
    output_.bytes += kSaveCursor;
    output_.bytes += kQueryFlags;
    request_attributes();
    found_flags_ = 0;
    deadline_ = now + kReplySeconds;
    state_ = State::Asking;
}

void KeyModes::begin(double now) {
    // An ask() still open must end first: its device attributes would otherwise be taken for the
    // end of the probe's answers.
    assert(state_ == State::Line);
    switch (source_) {
    case Source::Console:
        state_ = State::Releases;
        return;
    case Source::Unasked:
        state_ = State::Repeats;
        return;
    case Source::Terminal:
        probe(now);
        return;
    }
}

void KeyModes::probe(double now) {
    // Only a flags answer ahead of the device attributes means the terminal
    // speaks the protocol. Pushing flags without asking first would make an
    // old Linux console restore the cursor instead.
    output_.bytes += kQueryFlags;
    request_attributes();
    flags_replied_ = false;
    deadline_ = now + kReplySeconds;
    state_ = State::Probing;
}

void KeyModes::feed(const InputEvent& event, double now) {
    if (event.kind == InputKind::DeviceAttributes && answers_awaited() > 0) {
        terminal_answers_ = true;
    }
    switch (state_) {
    case State::Asking:
        feed_asking(event);
        return;
    case State::Probing:
        feed_probing(event, now);
        return;
    case State::Confirming:
        feed_confirming(event, now);
        return;
    case State::Releases:
        releasing_.apply(event);
        return;
    case State::Repeats:
        repeating_.apply(event, now);
        if (event.kind == InputKind::Press || event.kind == InputKind::Repeat ||
            event.kind == InputKind::Typed) {
            last_pressed_ = event.key;
        }
        return;
    case State::AwaitingRelease:
    case State::Barrier:
    case State::Quieting:
    case State::Done:
        feed_end(event, now);
        return;
    case State::Line:
        return;
    }
}

void KeyModes::feed_asking(const InputEvent& event) {
    switch (event.kind) {
    case InputKind::FlagsReply:
        found_flags_ = event.value;
        return;
    case InputKind::DeviceAttributes:
        flags_found_on_ = found_flags_ != 0;
        state_ = State::Line;
        return;
    case InputKind::Enter:
        // Typed before the answer came: it answers the first prompt.
        answered_ = !ended_;
        return;
    case InputKind::EndOfInput:
        ended_ = !answered_;
        return;
    default:
        return;
    }
}

void KeyModes::feed_probing(const InputEvent& event, double now) {
    if (event.kind == InputKind::FlagsReply) {
        flags_replied_ = true;
    } else if (event.kind == InputKind::DeviceAttributes) {
        if (flags_replied_) {
            // Some terminals answer the query but take only part of the
            // flags; only the flags read back after the push count.
            output_.bytes += kPushFlags;
            output_.bytes += kQueryFlags;
            request_attributes();
            confirmed_flags_ = 0;
            deadline_ = now + kReplySeconds;
            state_ = State::Confirming;
        } else {
            choose_repeats();
        }
    } else if (is_key_event(event)) {
        held_back_.push_back({event, now, true});
    }
}

void KeyModes::feed_confirming(const InputEvent& event, double now) {
    if (event.kind == InputKind::FlagsReply) {
        confirmed_flags_ = event.value;
    } else if (event.kind == InputKind::DeviceAttributes) {
        if ((confirmed_flags_ & kReleaseFlags) == kReleaseFlags) {
            choose_releases();
        } else {
            output_.bytes += kPopFlags;
            choose_repeats();
        }
    } else if (is_key_event(event)) {
        held_back_.push_back({event, now, false});
    }
}

void KeyModes::advance(double now) {
    if (!waiting() || now < deadline()) {
        return;
    }
    switch (state_) {
    case State::Asking:
        state_ = State::Line;  // a silent terminal: no flags can be on either
        return;
    case State::Probing:
        choose_repeats();  // a silent terminal: any late answer is ignored
        return;
    case State::Confirming:
        output_.bytes += kPopFlags;
        choose_repeats();
        return;
    case State::AwaitingRelease:
        state_ = State::Done;
        return;
    case State::Barrier:
        quiet_or_done(now);
        return;
    default:
        state_ = State::Done;
        return;
    }
}

void KeyModes::choose_releases() {
    output_.bytes += kFocusReportsOn;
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
    output_.bytes += kFocusReportsOn;
    state_ = State::Repeats;
    for (const HeldBack& held : held_back_) {
        repeating_.apply(held.event, held.at);
    }
    held_back_.clear();
}

void KeyModes::request_attributes() {
    output_.bytes += kRequestAttributes;
    ++output_.requests;
}

KeyModes::Said KeyModes::take_output() {
    Said taken;
    std::swap(taken, output_);
    return taken;
}

bool KeyModes::waiting() const {
    switch (state_) {
    case State::Asking:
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
        return quiet_since_ + kQuietSeconds;
    }
    return deadline_;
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

int KeyModes::answers_awaited() const {
    const bool awaiting = state_ == State::Asking || state_ == State::Probing ||
                          state_ == State::Confirming || state_ == State::Barrier;
    return awaiting ? 1 : 0;
}

std::uint8_t KeyModes::switched() const {
    TerminalState switched;
    switched.set(
        Switch::KeyboardFlags,
        source_ == Source::Terminal && (state_ == State::Confirming || state_ == State::Releases));
    switched.set(Switch::FocusReports, source_ == Source::Terminal &&
                                           (state_ == State::Releases || state_ == State::Repeats));
    return switched.switches;
}

}  // namespace kirbalush
