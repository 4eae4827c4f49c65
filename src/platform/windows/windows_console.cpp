// The game's console on Windows: key records, line input and the clear, over
// the console as the game has taken it.
#include "windows/windows_console.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/clock.h"
#include "console/console_platform.h"
#include "console/system_platform.h"
#include "terminal/utf8.h"
#include "windows/taken_console.h"
#include "windows/windows_keys.h"
#include "windows/windows_modes.h"
#include "windows/windows_output.h"

namespace kirbalush {

namespace {

bool is_console(ConsoleApi& api, HANDLE handle) {
    DWORD mode = 0;
    return api.get_console_mode(handle, &mode) != 0;
}

// The console as the game needs it. It reports key presses and releases
// itself, so there is nothing to settle with a terminal; the processed input
// mode keeps Ctrl+C a console event, which the taken console answers.
class WindowsConsole final : public Console {
public:
    explicit WindowsConsole(ConsoleApi& api) : api_(api), taken_(api) {}

    // It reports key presses and releases itself, and is asked nothing.
    // Play is drawn on the console's alternate screen buffer where the
    // console understands escape sequences: cls clears only the buffer in
    // use, so the player's own buffer, with everything it held before the
    // game, survives play instead of being erased by the first frame. A
    // console too old to know the mode ignores it, and cls clears the whole
    // buffer, as it would anyway. The synchronized update and the hidden
    // cursor are escapes too.
    Abilities abilities() const override {
        Abilities abilities;
        abilities.reports_releases = true;
        abilities.synchronized_output = taken_.escapes_understood();
        abilities.alternate_screen = taken_.escapes_understood();
        abilities.hides_cursor = taken_.escapes_understood();
        return abilities;
    }

    void write(std::string_view bytes) override { taken_.write(bytes); }

    bool read_events(double timeout, std::vector<InputEvent>& events) override {
        const HANDLE input = taken_.found().input;
        const DWORD milliseconds = wait_milliseconds(timeout);
        if (api_.wait_for_single_object(input, milliseconds) == WAIT_FAILED) {
            api_.sleep(milliseconds);
            return true;
        }
        std::array<INPUT_RECORD, 64> records{};
        DWORD pending = 0;
        while (api_.get_number_of_console_input_events(input, &pending) != 0 && pending > 0) {
            DWORD got = 0;
            if (api_.read_console_input(input, records.data(), static_cast<DWORD>(records.size()),
                                        &got) == 0 ||
                got == 0) {
                return true;
            }
            for (DWORD i = 0; i < got; ++i) {
                translate_console_record(records[i], events);
            }
        }
        return true;
    }

    LineRead read_line() override {
        const bool line =
            taken_.found().input_is_console ? read_console_line() : read_redirected_line();
        return line ? LineRead::Line : LineRead::Ended;
    }

    // The console's line input echoes a character as it is.
    void echo(const std::vector<InputEvent>& line, std::size_t echoed) override {
        std::string text;
        for (std::size_t i = echoed; i < line.size(); ++i) {
            const InputEvent& event = line[i];
            if (event.kind != InputKind::Release && event.value >= ' ') {
                append_utf8(static_cast<char32_t>(event.value), text);
            }
        }
        taken_.write(text);
    }

    void clear() override { taken_.run_command("cls"); }

    // The window onto the buffer, not the buffer, whose rows run on far
    // below it.
    std::optional<WindowSize> window_size() const override {
        CONSOLE_SCREEN_BUFFER_INFO info{};
        if (!taken_.found().output_is_console ||
            api_.get_console_screen_buffer_info(taken_.found().output, &info) == 0) {
            return std::nullopt;
        }
        return WindowSize{info.srWindow.Right - info.srWindow.Left + 1,
                          info.srWindow.Bottom - info.srWindow.Top + 1};
    }

    void switch_state(std::string_view bytes, const TerminalState& state) override {
        taken_.switch_state(bytes, state);
    }
    TerminalState switched_on() const override { return taken_.switched_on(); }

    // A console program is never stopped and continued.
    std::optional<bool> resume() override { return std::nullopt; }

private:
    // One line from the console in its line mode, in as many reads as it
    // takes; Ctrl+Z, as the C runtime has it, is end of input.
    bool read_console_line() {
        std::array<wchar_t, 256> buffer{};
        while (true) {
            DWORD got = 0;
            if (api_.read_console(taken_.found().input, buffer.data(),
                                  static_cast<DWORD>(buffer.size()), &got) == 0 ||
                got == 0 || buffer[0] == L'\x1a') {
                return false;
            }
            if (std::wstring_view(buffer.data(), got).find(L'\n') != std::wstring_view::npos) {
                return true;
            }
        }
    }

    bool read_redirected_line() {
        char byte = 0;
        DWORD got = 0;
        while (api_.read_file(taken_.found().input, &byte, 1, &got) != 0 && got == 1) {
            if (byte == '\n') {
                return true;
            }
        }
        return false;
    }

    ConsoleApi& api_;
    TakenConsole taken_;
};

}  // namespace

std::unique_ptr<Console> open_windows_console(ConsoleApi& api) {
    if (!is_console(api, api.get_std_handle(STD_INPUT_HANDLE))) {
        return nullptr;
    }
    return make_windows_console(api);
}

std::unique_ptr<Console> make_windows_console(ConsoleApi& api) {
    return std::make_unique<WindowsConsole>(api);
}

std::unique_ptr<Platform> make_system_platform(std::optional<std::uint32_t> seed) {
    std::unique_ptr<Console> console = open_windows_console(system_console_api());
    if (!console) {
        return nullptr;
    }
    return std::make_unique<ConsolePlatform>(std::move(console), std::make_unique<SystemClock>(),
                                             seed);
}

void write_error_line(std::string_view line) {
    ConsoleApi& api = system_console_api();
    const HANDLE error = api.get_std_handle(STD_ERROR_HANDLE);
    std::string text(line);
    text += '\n';
    write_to(api, error, is_console(api, error), text);
}

}  // namespace kirbalush
