// The platform over a fake console and clock, as its tests set it up.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "console/console_platform.h"
#include "console/escapes.h"
#include "fake_console.h"
#include "input_events.h"
#include "terminal/protocol.h"

namespace kirbalush::testing {

using LineRead = Console::LineRead;

inline std::string write(std::initializer_list<std::string_view> parts) {
    return "write:" + cat(parts);
}

// Asked on the player's own screen before the introduction, with the cursor
// saved for the terminals that take the query for a restore of it.
inline const std::string kStartQuestion = cat({kSaveCursor, kQueryFlags, kRequestAttributes});
inline const std::string kQuestion = cat({kQueryFlags, kRequestAttributes});
inline const std::string kBarrier = cat({kPopFlags, kFocusReportsOff, kRequestAttributes});

struct Rig {
    // A terminal that can be asked, or a console that reports releases
    // itself; `adjust` changes what the console can do before the platform
    // looks.
    explicit Rig(bool reports_releases = false, void (*adjust)(Console::Abilities&) = nullptr) {
        auto owned_clock = std::make_unique<FakeClock>();
        clock = owned_clock.get();
        auto owned_console = std::make_unique<FakeConsole>(*clock, reports_releases);
        console = owned_console.get();
        if (adjust != nullptr) {
            adjust(console->can);
        }
        platform =
            std::make_unique<ConsolePlatform>(std::move(owned_console), std::move(owned_clock));
    }

    // Answers the first prompt, the terminal having said that no program
    // left flags on.
    void introduce() {
        console->arrive(0.01, {flags_reply(0), kAttributes});
        ASSERT_TRUE(platform->prompt("start"));
    }

    // Answers the first prompt in a terminal that speaks the keyboard
    // protocol, or in one that does not, and begins play.
    void start(bool releases) {
        if (releases) {
            introduce();
            console->arrive(0.01, {flags_reply(0), kAttributes});
            console->arrive(0.02, {flags_reply(15), kAttributes});
        } else {
            console->arrive(0.01, {kAttributes});
            ASSERT_TRUE(platform->prompt("start"));
            console->arrive(0.01, {kAttributes});
        }
        platform->begin(Phase::Play);
        console->calls.clear();
        console->switches.clear();
    }

    FakeClock* clock;
    FakeConsole* console;
    std::unique_ptr<ConsolePlatform> platform;
};

inline void with_alternate_screen(Console::Abilities& can) {
    can.alternate_screen = true;
    can.hides_cursor = true;
}

}  // namespace kirbalush::testing
