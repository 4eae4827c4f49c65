// The screen play is drawn on.
#include "console/play_screen.h"

#include "console/escapes.h"

namespace kirbalush {

void PlayScreen::enter() {
    const Console::Abilities& can = terminal_.abilities();
    TerminalState next = terminal_.switched_on();
    std::string bytes;
    if (can.alternate_screen && !next.alternate_screen) {
        bytes += kEnterAlternateScreen;
        next.alternate_screen = true;
    }
    if (can.hides_cursor && !next.cursor_hidden) {
        bytes += kHideCursor;
        next.cursor_hidden = true;
    }
    if (!bytes.empty()) {
        terminal_.switch_state(bytes, next);
    }
}

void PlayScreen::begin_frame() {
    // A stop is taken in before this redraw begins: taken in halfway, it
    // would begin the redraw anew inside it.
    terminal_.resume_if_continued();
    redrawing_ = true;
    if (terminal_.abilities().synchronized_output) {
        // The begin marker must reach the terminal before the command's bytes.
        terminal_.write(kBeginSync);
        sync_open_ = true;
    }
    terminal_.clear();
}

void PlayScreen::show(std::string_view text) {
    // Read first: a stop taken in here may begin the redraw anew.
    const bool on_alternate = terminal_.switched_on().alternate_screen;
    if (redrawing_ && on_alternate) {
        last_frame_.assign(text);
    }
    redrawing_ = false;
    std::string out;
    out.reserve(text.size() + kReset.size() + kEndSync.size());
    out += text;
    out += kReset;
    if (sync_open_) {
        out += kEndSync;
        sync_open_ = false;
    }
    terminal_.write(out);
}

void PlayScreen::leave() {
    TerminalState next = terminal_.switched_on();
    std::string bytes;
    if (next.alternate_screen) {
        bytes += kCursorHome;
        bytes += kLeaveAlternateScreen;
        next.alternate_screen = false;
    }
    if (next.cursor_hidden) {
        bytes += kShowCursor;
        next.cursor_hidden = false;
    }
    if (!bytes.empty()) {
        terminal_.switch_state(bytes, next);
    }
    // Kept only where frames went to the alternate screen: the main screen
    // has never shown it, also where a stop left play's screen before.
    if (!last_frame_.empty()) {
        const std::string frame = std::move(last_frame_);
        last_frame_.clear();
        show(frame);
    }
}

void PlayScreen::resumed() {
    if (redrawing_) {
        begin_frame();
    }
}

}  // namespace kirbalush
