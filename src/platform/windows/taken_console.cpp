// The Windows console as the game has taken it, and given back.
#include "windows/taken_console.h"

#include <cassert>
#include <mutex>

#include "windows/plain_text.h"
#include "windows/windows_modes.h"
#include "windows/windows_output.h"

namespace kirbalush {

namespace {

constexpr std::string_view kNoColours =
    "Кирбалуш: эта консоль не понимает цветовые коды, игра пойдёт без цветов.\n";

// The console control handler runs on a thread of its own while the game
// goes on, and the default handler after it ends the process without running
// atexit. So whatever changes the console or writes to it holds this lock:
// the handler never gives back a switch half made, and nothing the game does
// after it switches anything on again. Nothing holds it while it waits for
// input.
std::mutex g_lock;
TakenConsole* g_taken = nullptr;

FoundConsole find_console(ConsoleApi& api) {
    FoundConsole found;
    found.input = api.get_std_handle(STD_INPUT_HANDLE);
    found.output = api.get_std_handle(STD_OUTPUT_HANDLE);
    found.input_is_console = api.get_console_mode(found.input, &found.input_mode) != 0;
    found.output_is_console = api.get_console_mode(found.output, &found.output_mode) != 0;
    found.output_code_page = api.get_console_output_cp();
    CONSOLE_CURSOR_INFO cursor{};
    if (found.output_is_console && api.get_console_cursor_info(found.output, &cursor) != 0) {
        found.cursor = cursor;
    }
    return found;
}

}  // namespace

BOOL WINAPI TakenConsole::on_console_event(DWORD /*event*/) {
    const std::lock_guard lock(g_lock);
    if (g_taken != nullptr) {
        g_taken->give_back();
    }
    return FALSE;  // the default handler then ends the process with a failure status
}

void TakenConsole::on_exit() {
    const std::lock_guard lock(g_lock);
    if (g_taken != nullptr) {
        g_taken->give_back();
    }
}

TakenConsole::TakenConsole(ConsoleApi& api) : api_(api), found_(find_console(api)) {
    const std::lock_guard lock(g_lock);
    assert(g_taken == nullptr);
    g_taken = this;
    // The ways out first, then the changes they give back.
    api_.set_console_ctrl_handler(on_console_event, TRUE);
    api_.at_exit(on_exit);
    if (found_.output_code_page != 0) {
        api_.set_console_output_cp(CP_UTF8);
    }
    if (found_.input_is_console) {
        api_.set_console_mode(found_.input, prompt_input_mode(found_.input_mode));
    }
    if (found_.output_is_console) {
        escapes_understood_ =
            api_.set_console_mode(found_.output, drawing_output_mode(found_.output_mode)) != 0;
        if (!escapes_understood_) {
            api_.set_console_mode(found_.output, plain_output_mode(found_.output_mode));
            write_now(kNoColours);
        }
    }
}

TakenConsole::~TakenConsole() {
    const std::lock_guard lock(g_lock);
    give_back();
    api_.set_console_ctrl_handler(on_console_event, FALSE);
    g_taken = nullptr;
}

void TakenConsole::give_back() {
    if (given_back_) {
        return;
    }
    given_back_ = true;
    if (keeps_escapes()) {
        write_now(bytes_given_back(switched_on_));
    }
    if (found_.input_is_console) {
        for (const DWORD mode : input_modes_given_back(found_.input_mode)) {
            api_.set_console_mode(found_.input, mode);
        }
    }
    // After the bytes, which need the escape sequences understood.
    if (found_.output_is_console) {
        api_.set_console_mode(found_.output, found_.output_mode);
    }
    // After the bytes too, so that a cursor found hidden stays hidden.
    if (found_.cursor) {
        api_.set_console_cursor_info(found_.output, &*found_.cursor);
    }
    if (found_.output_code_page != 0) {
        api_.set_console_output_cp(found_.output_code_page);
    }
}

void TakenConsole::write(std::string_view bytes) {
    const std::lock_guard lock(g_lock);
    if (!given_back_) {
        write_now(bytes);
    }
}

void TakenConsole::switch_state(std::string_view bytes, const TerminalState& state) {
    const std::lock_guard lock(g_lock);
    if (given_back_) {
        return;
    }
    if (state.input != switched_on_.input && found_.input_is_console) {
        const bool play = state.input == InputMode::Keys;
        api_.set_console_mode(found_.input, play ? play_input_mode(found_.input_mode)
                                                 : prompt_input_mode(found_.input_mode));
        if (switched_on_.input == InputMode::Keys) {
            // Keys pressed or typed during play never answer the prompt.
            api_.flush_console_input_buffer(found_.input);
        }
    }
    switched_on_ = state;
    write_now(bytes);
}

void TakenConsole::run_command(const char* command) {
    const std::lock_guard lock(g_lock);
    if (!given_back_) {
        (void)api_.run_command(command);
    }
}

void TakenConsole::write_now(std::string_view bytes) {
    if (keeps_escapes()) {
        write_to(api_, found_.output, found_.output_is_console, bytes);
    } else {
        // Without virtual terminal processing an escape sequence would show as text.
        write_to(api_, found_.output, found_.output_is_console, without_escape_sequences(bytes));
    }
}

}  // namespace kirbalush
