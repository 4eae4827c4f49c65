// The bytes that switch off what the game switched on, and their order: one
// table that every way out of every system reads.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "console/escapes.h"
#include "terminal/protocol.h"
#include "terminal/terminal_state.h"

namespace kirbalush {

// Play's flags are popped on the screen they were pushed on, before it is
// left; the prompts' entry lies under play's flags, on the main screen.
inline constexpr std::array<Switch, kSwitchCount> kSwitchingOffOrder = {
    Switch::KeyboardFlags,   Switch::FocusReports, Switch::CursorHidden,
    Switch::AlternateScreen, Switch::PromptEntry,
};

constexpr std::string_view bytes_switching_off(Switch which) {
    switch (which) {
    case Switch::PromptEntry:
    case Switch::KeyboardFlags:
        return kPopFlags;
    case Switch::FocusReports:
        return kFocusReportsOff;
    case Switch::AlternateScreen:
        return kLeaveAlternateScreen;
    case Switch::CursorHidden:
        return kShowCursor;
    }
    return {};
}

namespace detail {

constexpr bool lists_every_switch_once() {
    for (int which = 0; which < kSwitchCount; ++which) {
        int times = 0;
        for (const Switch listed : kSwitchingOffOrder) {
            times += static_cast<int>(listed) == which ? 1 : 0;
        }
        if (times != 1) {
            return false;
        }
    }
    return true;
}

}  // namespace detail

static_assert(detail::lists_every_switch_once(),
              "every switch is switched off, once, in its place in the order");

// Calls `take` with the bytes of each switch that is on, in order.
template <typename Take>
constexpr void for_each_switched_off(const TerminalState& state, Take take) {
    for (const Switch which : kSwitchingOffOrder) {
        if (state.on(which)) {
            take(bytes_switching_off(which));
        }
    }
}

// The most the switching off can take, every switch on.
constexpr std::size_t most_bytes_switching_off() {
    std::size_t size = 0;
    for (const Switch which : kSwitchingOffOrder) {
        size += bytes_switching_off(which).size();
    }
    return size;
}

}  // namespace kirbalush
