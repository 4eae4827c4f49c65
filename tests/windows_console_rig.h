// The game on the fake Windows console, driven as the game drives its
// platform, and what a player finds of the console.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

#include "console/console_platform.h"
#include "fake_windows_console.h"
#include "windows/windows_console.h"

namespace kirbalush::testing {

// A state of the terminal with nothing switched on but the input mode.
inline TerminalState input(InputMode mode) {
    TerminalState state;
    state.input = mode;
    return state;
}

// What a player finds of the console after the game.
struct ConsoleState {
    DWORD input_mode = 0;
    bool quick_edit = false;
    bool insert_mode = false;
    bool auto_position = false;
    DWORD output_mode = 0;
    UINT output_code_page = 0;
    DWORD cursor_size = 0;
    bool cursor_visible = false;
    bool on_alternate_screen = false;

    explicit ConsoleState(const FakeWindowsConsole& console)
        : input_mode(console.input_mode()),
          quick_edit(console.quick_edit),
          insert_mode(console.insert_mode),
          auto_position(console.auto_position),
          output_mode(console.output_mode),
          output_code_page(console.output_code_page),
          cursor_size(console.cursor.dwSize),
          cursor_visible(console.cursor.bVisible != FALSE),
          on_alternate_screen(console.on_alternate_screen) {}
    bool operator==(const ConsoleState&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const ConsoleState& state) {
    return out << std::hex << "input mode 0x" << state.input_mode << std::dec << ", Quick Edit "
               << state.quick_edit << ", insert " << state.insert_mode << ", auto-position "
               << state.auto_position << std::hex << ", output mode 0x" << state.output_mode
               << std::dec << ", code page " << state.output_code_page << ", cursor "
               << state.cursor_size << (state.cursor_visible ? " shown" : " hidden")
               << (state.on_alternate_screen ? ", on the alternate screen" : "");
}

// The game on the console, driven through the platform as the game drives it.
struct Game {
    FakeWindowsConsole console;
    std::unique_ptr<ConsolePlatform> platform;

    void open() {
        std::unique_ptr<Console> opened = open_windows_console(console);
        ASSERT_NE(opened, nullptr);
        platform = std::make_unique<ConsolePlatform>(
            std::move(opened), std::make_unique<FakeWindowsConsole::Time>(console));
    }
    void introduction() {
        open();
        platform->print("Кирбалуш\n");
    }
    void answer_start() {
        console.type(typed_line(L""), 0.5);
        ASSERT_TRUE(platform->prompt("start"));
    }
    // Play, and a frame drawn.
    void play() {
        platform->begin(Phase::Play);
        platform->clear_screen();
        platform->print("frame\n");
    }
    void answer_end() {
        platform->begin(Phase::EndScreen);
        console.type(typed_line(L""), 0.5);
        ASSERT_TRUE(platform->prompt("end"));
    }
};

}  // namespace kirbalush::testing
