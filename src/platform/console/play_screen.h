// The screen play is drawn on: the alternate screen with the cursor hidden,
// where the console has them; the redraw bracket around each frame; and the
// last frame, kept to stand under the introduction when play is over.
#pragma once

#include <string>
#include <string_view>

#include "console/resumed_console.h"

namespace kirbalush {

class PlayScreen {
public:
    // Play's screen, entered before the key modes are asked or pushed there:
    // a terminal keeps a stack of keyboard flags for each screen.
    void enter(const ResumedConsole& console);
    // Clears for a frame; the show() that follows completes the redraw.
    // Unless `draw`: the terminal has not taken the last frame yet, and this
    // one goes no further than to stand as the last frame.
    void begin_frame(const ResumedConsole& console, bool draw = true);
    // Writes the text, the colour reset and the end of a synchronized update
    // begun by begin_frame(), in one write; a frame in a window too small
    // for it gets a notice under it that says what size it needs. With `ask`, a frame is followed
    // by a request whose answer says the terminal has taken it, recorded as
    // due; returns whether it was.
    bool show(const ResumedConsole& console, std::string_view text, bool ask = false);
    // Back to the main screen with the last frame under the introduction,
    // ready for the end prompt. Call after the keyboard flags of play are
    // popped, on the screen they were pushed on.
    void leave(const ResumedConsole& console);
    // After a stop and continue: the frame cleared for and not yet shown
    // gets a clear screen of its own, as the shell had the screen meanwhile.
    void resumed(const ResumedConsole& console);

private:
    bool redrawing_ = false;  // cleared for a frame not yet shown
    bool skipping_ = false;   // that frame is not drawn
    bool sync_open_ = false;
    std::string last_frame_;  // kept where frames go to the alternate screen
};

}  // namespace kirbalush
