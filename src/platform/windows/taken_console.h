// The Windows console as the game has taken it: what it found there, what it
// has switched on since, and the one way of giving it all back, which every
// way out takes (the end of the game, the console control handler for
// Ctrl+C, Ctrl+Break and a closed window, and atexit).
#pragma once

#include <windows.h>

#include <optional>
#include <string_view>

#include "terminal/terminal_state.h"
#include "windows/console_api.h"

namespace kirbalush {

// What the game found in the console.
struct FoundConsole {
    HANDLE input = INVALID_HANDLE_VALUE;
    HANDLE output = INVALID_HANDLE_VALUE;
    bool input_is_console = false;
    DWORD input_mode = 0;
    bool output_is_console = false;
    DWORD output_mode = 0;
    // 0 where the console does not tell it (Wine with output redirected):
    // then it is left alone, since it could not be given back.
    UINT output_code_page = 0;
    std::optional<CONSOLE_CURSOR_INFO> cursor;
};

// Taking the console registers the ways out, switches the output to UTF-8,
// the input to the prompts' mode and the output to the drawing mode. Only
// one console is taken at a time. Everything that changes the console or
// writes to it goes through here, and does nothing once it is given back.
class TakenConsole {
public:
    explicit TakenConsole(ConsoleApi& api);
    TakenConsole(const TakenConsole&) = delete;
    TakenConsole& operator=(const TakenConsole&) = delete;
    TakenConsole(TakenConsole&&) = delete;
    TakenConsole& operator=(TakenConsole&&) = delete;
    // Gives the console back, if nothing has yet.
    ~TakenConsole();

    const FoundConsole& found() const { return found_; }
    // Whether the console output takes escape sequences (virtual terminal
    // processing); redirected output keeps them whatever reads it.
    bool escapes_understood() const { return escapes_understood_; }

    // Writes the UTF-8 text, without its escape sequences where the console
    // would show them.
    void write(std::string_view bytes);
    // Sets the input mode the state names (keys for play, the prompts' line
    // otherwise, dropping what play left unread), writes the bytes and
    // records the state, as one step.
    void switch_state(std::string_view bytes, const TerminalState& state);
    TerminalState switched_on() const { return switched_on_; }
    void run_command(const char* command);

private:
    // The way out, with the lock held: the handler and atexit take it, and
    // so does the destructor.
    void give_back();
    static BOOL WINAPI on_console_event(DWORD event);
    static void on_exit();

    bool keeps_escapes() const { return escapes_understood_ || !found_.output_is_console; }
    void write_now(std::string_view bytes);

    ConsoleApi& api_;
    FoundConsole found_;
    bool escapes_understood_ = false;
    TerminalState switched_on_;
    bool given_back_ = false;
};

}  // namespace kirbalush
