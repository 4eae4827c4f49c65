// The console as the platform uses it.
#include "console/resuming_console.h"

#include <utility>

namespace kirbalush {

// The abilities are read through the member, as the parameter has been moved from by then; this
// relies on console_ being declared before abilities_.
ResumingConsole::ResumingConsole(std::unique_ptr<Console> console, OnResume on_resume)
    : console_(std::move(console)),
      abilities_(console_->abilities()),
      on_resume_(std::move(on_resume)) {}

void ResumingConsole::resume_if_continued() {
    // The handler may draw through this same object, and each such use comes back here; without
    // this return it could be started again inside itself.
    if (resuming_) {
        return;
    }
    // A second stop while the first is taken in is noticed by the next use.
    if (const std::optional<bool> given_back = console_->take_resume()) {
        resuming_ = true;
        // Having a value means there was a stop, so a given_back of false is handed on too, not
        // skipped.
        on_resume_(*given_back);
        resuming_ = false;
    }
}

void ResumingConsole::write(std::string_view bytes) {
    resume_if_continued();
    console_->write(bytes);
}

bool ResumingConsole::read_events(double timeout, std::vector<InputEvent>& events) {
    resume_if_continued();
    return console_->read_events(timeout, events);
}

bool ResumingConsole::read_line() {
    while (true) {
        // Continued comes back round to here, so the handler runs before the line is asked for
        // again.
        resume_if_continued();
        switch (console_->read_line()) {
        case Console::LineRead::Line:
            return true;
        case Console::LineRead::Ended:
            return false;
        case Console::LineRead::Continued:
            break;
        }
    }
}

void ResumingConsole::clear() {
    resume_if_continued();
    console_->clear();
}

void ResumingConsole::switch_state(std::string_view bytes, const TerminalState& state) {
    resume_if_continued();
    console_->switch_state(bytes, state);
}

TerminalState ResumingConsole::switched_on() {
    resume_if_continued();
    return console_->switched_on();
}

}  // namespace kirbalush
