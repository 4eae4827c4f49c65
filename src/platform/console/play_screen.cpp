// The screen play is drawn on.
#include "console/play_screen.h"

#include "console/escapes.h"
#include "terminal/protocol.h"

namespace kirbalush {

void PlayScreen::enter(const ResumedConsole& console) {
    const Console::Abilities can = console->abilities();
    TerminalState next = console->switched_on();
    std::string bytes;
    if (can.alternate_screen && !next.on(Switch::AlternateScreen)) {
        bytes += kEnterAlternateScreen;
        next.set(Switch::AlternateScreen);
    }
    if (can.hides_cursor && !next.on(Switch::CursorHidden)) {
        bytes += kHideCursor;
        next.set(Switch::CursorHidden);
    }
    if (!bytes.empty()) {
        console->switch_state(bytes, next);
    }
}

void PlayScreen::begin_frame(const ResumedConsole& console, bool draw) {
    redrawing_ = true;
    skipping_ = !draw;
    if (skipping_) {
        return;
    }
    if (console->abilities().synchronized_output) {
        // The begin marker must reach the terminal before the command's bytes.
        console->write(kBeginSync);
        sync_open_ = true;
    }
    console->clear();
}

bool PlayScreen::show(const ResumedConsole& console, std::string_view text, bool ask) {
    TerminalState state = console->switched_on();
    const bool frame = redrawing_;
    if (frame && state.on(Switch::AlternateScreen)) {
        last_frame_.assign(text);
    }
    redrawing_ = false;
    if (frame && skipping_) {
        skipping_ = false;
        return false;
    }
    std::string out;
    out.reserve(text.size() + kReset.size() + kEndSync.size() + kRequestAttributes.size());
    out += text;
    out += kReset;
    if (const std::optional<WindowSize> window = frame ? console->window_size() : std::nullopt) {
        // Under the frame, which stays as it is: in a window too small for
        // it, the line under its last shows.
        out += window_notice(size_needed(text), *window);
    }
    if (sync_open_) {
        out += kEndSync;
        sync_open_ = false;
    }
    if (!frame || !ask) {
        console->write(out);
        return false;
    }
    // Recorded as due before it is asked, so that no way out misses it. It
    // goes after the update's end: a terminal may hold its answers back
    // until an update is over.
    ++state.answers_due;
    console->switch_state("", state);
    out += kRequestAttributes;
    console->write(out);
    return true;
}

void PlayScreen::leave(const ResumedConsole& console) {
    TerminalState next = console->switched_on();
    std::string bytes;
    if (next.on(Switch::AlternateScreen)) {
        bytes += kCursorHome;
        bytes += kLeaveAlternateScreen;
        next.set(Switch::AlternateScreen, false);
    }
    if (next.on(Switch::CursorHidden)) {
        bytes += kShowCursor;
        next.set(Switch::CursorHidden, false);
    }
    if (!bytes.empty()) {
        console->switch_state(bytes, next);
    }
    // Kept only where frames went to the alternate screen: the main screen
    // has never shown it, also where a stop left play's screen before.
    if (!last_frame_.empty()) {
        const std::string frame = std::move(last_frame_);
        last_frame_.clear();
        show(console, frame);
    }
}

void PlayScreen::resumed(const ResumedConsole& console) {
    // Whatever answer was due went with the stop: the frame is drawn.
    if (redrawing_) {
        begin_frame(console);
    }
}

}  // namespace kirbalush
