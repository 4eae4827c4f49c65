// The console, reached only through proof that the game has resumed after
// any stop and continue: nothing is drawn or asked over the shell's screen
// before the game's own state is back. Only the platform's resume point
// (ConsolePlatform) makes one, so a use of the console that forgets to
// resume does not compile.
#pragma once

#include "console/console.h"

namespace kirbalush {

class ResumedConsole {
public:
    Console* operator->() const { return &console_; }

private:
    friend class ConsolePlatform;
    explicit ResumedConsole(Console& console) : console_(console) {}

    Console& console_;
};

}  // namespace kirbalush
