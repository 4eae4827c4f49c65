// The game's console on Windows: the console's code page, colours, key events
// and line input, given back as they were on every way out.
#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/clock.h"
#include "console/console.h"
#include "console/console_platform.h"
#include "console/escapes.h"
#include "console/system_platform.h"
#include "windows/plain_text.h"
#include "windows/windows_keys.h"
#include "windows/windows_output.h"

namespace kirbalush {

namespace {

constexpr std::string_view kNoColours =
    "Кирбалуш: эта консоль не понимает цветовые коды, игра пойдёт без цветов.\n";

// What the console control handler needs. It runs on a thread of its own,
// and the default handler after it ends the process without running atexit,
// so the handler restores the console itself.
struct FoundConsole {
    HANDLE input = INVALID_HANDLE_VALUE;
    HANDLE output = INVALID_HANDLE_VALUE;
    DWORD input_mode = 0;
    DWORD output_mode = 0;
    UINT output_code_page = 0;
    bool output_is_console = false;
    std::atomic<bool> colours{false};
    std::atomic<bool> cursor_hidden{false};
    std::atomic<bool> restored{false};
};
FoundConsole g_console;

void restore_console() {
    if (g_console.restored.exchange(true)) {
        return;
    }
    if (g_console.colours) {
        std::string reset(kEndSync);
        if (g_console.cursor_hidden) {
            reset += kShowCursor;
        }
        reset += kReset;
        write_to(g_console.output, g_console.output_is_console, reset);
    }
    ::SetConsoleMode(g_console.input, g_console.input_mode);
    if (g_console.output_is_console) {
        ::SetConsoleMode(g_console.output, g_console.output_mode);
    }
    if (g_console.output_code_page != 0) {
        ::SetConsoleOutputCP(g_console.output_code_page);
    }
}

BOOL WINAPI on_console_event(DWORD /*event*/) {
    restore_console();
    return FALSE;  // the default handler then ends the process with a failure status
}

bool is_console(HANDLE handle) {
    DWORD mode = 0;
    return ::GetConsoleMode(handle, &mode) != 0;
}

// The console as the game needs it. It reports key presses and releases
// itself, so there is nothing to settle with a terminal; the processed input
// mode keeps Ctrl+C a console event, which on_console_event answers.
class WindowsConsole final : public Console {
public:
    WindowsConsole() {
        g_console.input = ::GetStdHandle(STD_INPUT_HANDLE);
        g_console.output = ::GetStdHandle(STD_OUTPUT_HANDLE);
        ::GetConsoleMode(g_console.input, &g_console.input_mode);
        g_console.output_is_console =
            ::GetConsoleMode(g_console.output, &g_console.output_mode) != 0;
        g_console.output_code_page = ::GetConsoleOutputCP();
        ::SetConsoleCtrlHandler(on_console_event, TRUE);
        std::atexit(restore_console);

        ::SetConsoleOutputCP(CP_UTF8);
        if (g_console.output_is_console) {
            g_console.colours =
                ::SetConsoleMode(g_console.output, g_console.output_mode | ENABLE_PROCESSED_OUTPUT |
                                                       ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
            if (!g_console.colours) {
                write_to(g_console.output, true, kNoColours);
            }
        } else {
            // Redirected output keeps its escape codes for whatever reads it.
            g_console.colours = true;
        }
    }

    WindowsConsole(const WindowsConsole&) = delete;
    WindowsConsole& operator=(const WindowsConsole&) = delete;
    WindowsConsole(WindowsConsole&&) = delete;
    WindowsConsole& operator=(WindowsConsole&&) = delete;

    ~WindowsConsole() override { restore_console(); }

    // The console reports releases itself and is asked nothing. cls clears
    // its whole buffer, so no copies of frames are to be kept out of the
    // history by an alternate screen. The synchronized update and the
    // hidden cursor are escapes it takes where it takes colours.
    Abilities abilities() const override {
        Abilities abilities;
        abilities.reports_releases = true;
        abilities.synchronized_output = g_console.colours && g_console.output_is_console;
        abilities.hides_cursor = abilities.synchronized_output;
        return abilities;
    }

    void write(std::string_view bytes) override {
        if (g_console.colours) {
            write_to(g_console.output, g_console.output_is_console, bytes);
        } else {
            // Without virtual terminal processing an escape sequence would show as text.
            write_to(g_console.output, g_console.output_is_console,
                     without_escape_sequences(bytes));
        }
    }

    bool read_events(double timeout, std::vector<InputEvent>& events) override {
        constexpr double kLongestWait = 60.0;
        const auto milliseconds =
            static_cast<DWORD>(std::ceil(std::min(timeout, kLongestWait) * 1000.0));
        const DWORD waited = ::WaitForSingleObject(g_console.input, milliseconds);
        if (waited == WAIT_FAILED) {
            ::Sleep(milliseconds);
            return true;
        }
        std::array<INPUT_RECORD, 64> records{};
        DWORD pending = 0;
        while (::GetNumberOfConsoleInputEvents(g_console.input, &pending) != 0 && pending > 0) {
            DWORD got = 0;
            if (::ReadConsoleInputW(g_console.input, records.data(),
                                    static_cast<DWORD>(records.size()), &got) == 0 ||
                got == 0) {
                return true;
            }
            for (DWORD i = 0; i < got; ++i) {
                translate_console_record(records[i], events);
            }
        }
        return true;
    }

    // One line from the console in its line mode; Ctrl+Z, as the C runtime
    // has it, is end of input.
    LineRead read_line() override { return read_console_line() ? LineRead::Line : LineRead::Ended; }

    static bool read_console_line() {
        if (is_console(g_console.input)) {
            std::array<wchar_t, 256> buffer{};
            while (true) {
                DWORD got = 0;
                if (::ReadConsoleW(g_console.input, buffer.data(),
                                   static_cast<DWORD>(buffer.size()), &got, nullptr) == 0 ||
                    got == 0 || buffer[0] == L'\x1a') {
                    return false;
                }
                if (std::wstring_view(buffer.data(), got).find(L'\n') != std::wstring_view::npos) {
                    return true;
                }
            }
        }
        char byte = 0;
        DWORD got = 0;
        while (::ReadFile(g_console.input, &byte, 1, &got, nullptr) != 0 && got == 1) {
            if (byte == '\n') {
                return true;
            }
        }
        return false;
    }

    void clear() override { (void)std::system("cls"); }

    // The control handler restores everything whatever the game switched on.
    void switch_state(std::string_view bytes, const TerminalState& state) override {
        if (state.input != switched_on_.input) {
            set_input_mode(state.input);
        }
        switched_on_ = state;
        g_console.cursor_hidden = state.cursor_hidden;
        write(bytes);
    }
    TerminalState switched_on() const override { return switched_on_; }

    // A console program is never stopped and continued.
    std::optional<bool> take_resume() override { return std::nullopt; }

private:
    void set_input_mode(InputMode mode) const {
        if (mode == InputMode::Keys) {
            // Ctrl+C stays a signal (processed input); quick edit would
            // freeze the game when the player clicks into the window.
            const DWORD keys = (g_console.input_mode &
                                ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                                    ENABLE_QUICK_EDIT_MODE | ENABLE_MOUSE_INPUT |
                                                    ENABLE_VIRTUAL_TERMINAL_INPUT)) |
                               ENABLE_EXTENDED_FLAGS | ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT;
            ::SetConsoleMode(g_console.input, keys);
            return;
        }
        ::SetConsoleMode(g_console.input, g_console.input_mode);
        if (switched_on_.input == InputMode::Keys) {
            // Keys pressed or typed during play never answer the prompt.
            ::FlushConsoleInputBuffer(g_console.input);
        }
    }

    // The control handler needs no record: it switches off everything.
    TerminalState switched_on_;
};

}  // namespace

std::unique_ptr<Platform> make_system_platform(std::optional<std::uint32_t> seed) {
    if (!is_console(::GetStdHandle(STD_INPUT_HANDLE))) {
        return nullptr;
    }
    return std::make_unique<ConsolePlatform>(std::make_unique<WindowsConsole>(),
                                             std::make_unique<SystemClock>(), seed);
}

void write_error_line(std::string_view line) {
    const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
    std::string text(line);
    text += '\n';
    write_to(error, is_console(error), text);
}

}  // namespace kirbalush
