// What a control character means by the terminal's own modes.
#include "posix/line_discipline.h"

#include <signal.h>
#include <unistd.h>

namespace kirbalush::posix {

namespace {

bool is(const termios& modes, int slot, unsigned char byte) {
    const cc_t set = modes.c_cc[slot];
    // _POSIX_VDISABLE, which `stty ... undef` sets, is itself a byte a key
    // can send (Ctrl+Space sends 0 where it is 0): it matches nothing.
    return set == byte && set != static_cast<cc_t>(_POSIX_VDISABLE);
}

}  // namespace

LineAction line_action(const termios& modes, unsigned char byte) {
    if (is(modes, VINTR, byte)) {
        return LineAction::Interrupt;
    }
    if (is(modes, VQUIT, byte)) {
        return LineAction::Quit;
    }
    if (is(modes, VSUSP, byte)) {
        return LineAction::Suspend;
    }
    if (is(modes, VEOF, byte)) {
        return LineAction::EndOfInput;
    }
    return LineAction::None;
}

int signal_of(LineAction action) {
    switch (action) {
    case LineAction::Interrupt:
        return SIGINT;
    case LineAction::Quit:
        return SIGQUIT;
    case LineAction::Suspend:
        return SIGTSTP;
    default:
        return 0;
    }
}

std::optional<LineEnd> line_end_at(const InputEvent& event, const termios& modes,
                                   bool line_feed_last) {
    if (event.kind == InputKind::Enter) {
        return line_feed_last ? LineEnd::Enter : LineEnd::EnterKey;
    }
    if (event.kind != InputKind::Control) {
        return std::nullopt;
    }
    switch (line_action(modes, static_cast<unsigned char>(event.value))) {
    case LineAction::Interrupt:
        return LineEnd::Interrupt;
    case LineAction::Quit:
        return LineEnd::Quit;
    case LineAction::Suspend:
        return LineEnd::Suspend;
    case LineAction::EndOfInput:
        return LineEnd::InputEnded;
    case LineAction::None:
        break;
    }
    return std::nullopt;
}

}  // namespace kirbalush::posix
