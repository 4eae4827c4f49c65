// The console as the platform uses it: every use first takes in a stop and
// continue, so that nothing is drawn or asked over the shell's screen after a
// stop before the game's own state is back. A rule every caller would have to
// remember is held here instead.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "console/console.h"

namespace kirbalush {

class ResumingConsole {
public:
    // Called once for each stop and continue, before the use that noticed
    // it; `given_back` says whether the terminal was restored for the stop.
    // Uses of the console from inside it go straight through.
    using OnResume = std::function<void(bool given_back)>;

    ResumingConsole(std::unique_ptr<Console> console, OnResume on_resume);

    const Console::Abilities& abilities() const { return abilities_; }
    // Takes in a stop and continue, if there was one, without using the
    // console otherwise: for a wait that must look before it waits again.
    void resume_if_continued();

    void write(std::string_view bytes);
    bool read_events(double timeout, std::vector<InputEvent>& events);
    // The line, false at end of input; a stop meanwhile is taken in and the
    // line read on.
    bool read_line();
    void clear();
    void switch_state(std::string_view bytes, const TerminalState& state);
    // What is switched on, read after any stop is taken in, so that a
    // switch built on it starts from what the resume put back.
    TerminalState switched_on();

private:
    std::unique_ptr<Console> console_;
    Console::Abilities abilities_;
    OnResume on_resume_;
    bool resuming_ = false;
};

}  // namespace kirbalush
