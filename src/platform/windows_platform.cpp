// The real platform on Windows: the console's code page, colours, key events
// and line input, given back as they were on every way out.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/escapes.h"
#include "platform/key_state.h"
#include "platform/system_platform.h"
#include "platform/windows_keys.h"

namespace kirbalush {

namespace {

constexpr std::string_view kReset = "\x1b[0m";
constexpr std::string_view kBeginSync = "\x1b[?2026h";
constexpr std::string_view kEndSync = "\x1b[?2026l";
constexpr std::string_view kNoColours =
    "Кирбалуш: эта консоль не понимает цветовые коды, игра пойдёт без цветов.\n";
// Long enough for the player to let go of Q after the last tick.
constexpr double kReleaseWaitSeconds = 5.0;

// What the console control handler needs. It runs on a thread of its own,
// and the default handler after it ends the process without running atexit,
// so the handler restores the console itself.
struct FoundConsole {
    HANDLE input = INVALID_HANDLE_VALUE;
    // The handles and modes are filled in by the WindowsPlatform constructor and read by
    // restore_console, possibly on the control handler's thread.
    HANDLE output = INVALID_HANDLE_VALUE;
    DWORD input_mode = 0;
    DWORD output_mode = 0;
    UINT output_code_page = 0;
    bool output_is_console = false;
    // Whether escape sequences may be sent: true for redirected output as well as for a console
    // that accepted the mode.
    std::atomic<bool> colours{false};
    std::atomic<bool> restored{false};
};
// Global because neither the control handler nor an atexit function is passed an object to work
// on.
FoundConsole g_console;

std::wstring widen(std::string_view utf8) {
    if (utf8.empty()) {
        return {};
    }
    const int size = static_cast<int>(utf8.size());
    // The first call just measures, the second fills. Bytes and UTF-16 units differ in number: the
    // 16 bytes of "Кирбалуш" become 8 units.
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
    return wide;
}

// Each piece goes out in one call: UTF-16 to a console, whatever its code
// page, and the UTF-8 bytes to anything else.
void write_to(HANDLE handle, bool is_console, std::string_view utf8) {
    if (is_console) {
        const std::wstring wide = widen(utf8);
        const wchar_t* data = wide.data();
        DWORD left = static_cast<DWORD>(wide.size());
        // A call may take less than it was offered: with 100 units left and 60 written, the
        // pointer moves on by 60 and 40 go out next. A failure, or a call that writes nothing,
        // drops the rest instead of looping forever.
        while (left > 0) {
            DWORD written = 0;
            if (::WriteConsoleW(handle, data, left, &written, nullptr) == 0 || written == 0) {
                return;
            }
            data += written;
            left -= written;
        }
        return;
    }
    const char* data = utf8.data();
    DWORD left = static_cast<DWORD>(utf8.size());
    while (left > 0) {
        DWORD written = 0;
        if (::WriteFile(handle, data, left, &written, nullptr) == 0 || written == 0) {
            return;
        }
        data += written;
        left -= written;
    }
}

// The destructor, atexit and the control handler all come here, and the exchange lets just the
// first one through, so the found modes are set once.
void restore_console() {
    if (g_console.restored.exchange(true)) {
        return;
    }
    // The reset has to go out before the output mode is put back, since the found mode may not
    // understand escape sequences. Ending the synchronized update first lets the terminal show
    // what it was holding.
    if (g_console.colours) {
        std::string reset(kEndSync);
        reset += kReset;
        write_to(g_console.output, g_console.output_is_console, reset);
    }
    ::SetConsoleMode(g_console.input, g_console.input_mode);
    // For redirected output no mode was read, and output_mode is still its initial 0.
    if (g_console.output_is_console) {
        ::SetConsoleMode(g_console.output, g_console.output_mode);
    }
    // GetConsoleOutputCP returns 0 when it fails, so there is no code page to go back to.
    if (g_console.output_code_page != 0) {
        ::SetConsoleOutputCP(g_console.output_code_page);
    }
}

BOOL WINAPI on_console_event(DWORD /*event*/) {
    restore_console();
    return FALSE;  // the default handler then ends the process with a failure status
}

// GetConsoleMode succeeds on console handles alone, so its result is the answer and the mode
// itself is thrown away.
bool is_console(HANDLE handle) {
    DWORD mode = 0;
    return ::GetConsoleMode(handle, &mode) != 0;
}

class WindowsPlatform final : public Platform {
public:
    // The order matters: handles, modes and code page are read before anything is changed, and
    // before the ways out are registered, because restore_console would otherwise set default
    // values as if they had been found.
    WindowsPlatform() : generator_(seed()) {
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
            // A console that does not know virtual terminal processing refuses the whole mode,
            // which leaves colours false. The notice holds no escape sequences, so it can go
            // straight to write_to.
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

    WindowsPlatform(const WindowsPlatform&) = delete;
    WindowsPlatform& operator=(const WindowsPlatform&) = delete;
    WindowsPlatform(WindowsPlatform&&) = delete;
    WindowsPlatform& operator=(WindowsPlatform&&) = delete;

    // When atexit runs later, it finds the restored flag set and does nothing.
    ~WindowsPlatform() override { restore_console(); }

    double now() override {
        return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    }

    void sleep_for(double seconds) override {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    }

    // Both ends can come up, and low must not exceed high.
    int random_int(int low, int high) override {
        return std::uniform_int_distribution<int>(low, high)(generator_);
    }

    // The first question about a key switches the console to key mode, so the platform needs no
    // separate call when play starts. Draining the waiting records first makes the answer reflect
    // the latest presses and releases.
    bool is_held(Key key) override {
        if (!in_key_mode_) {
            enter_key_mode();
        }
        drain();
        return keys_.test(key);
    }

    // The colour is reset after each text, so none runs on into the next. The first print after
    // clear_screen also ends the synchronized update, which makes the clear and the new frame
    // appear together.
    void print(std::string_view text) override {
        std::string out(text);
        out += kReset;
        if (sync_open_) {
            out += kEndSync;
            sync_open_ = false;
        }
        write(out);
    }

    // The text is shown before key mode is left, so the player can read it while leave_key_mode
    // waits for held keys. False means that input ended before a full line.
    bool prompt(std::string_view text) override {
        print(text);
        if (in_key_mode_) {
            leave_key_mode();
        }
        return read_line();
    }

    void clear_screen() override {
        // Redirected output also has colours set, hence the second condition: the update is opened
        // on a real console only.
        if (g_console.colours && g_console.output_is_console) {
            write(kBeginSync);
            sync_open_ = true;
        }
        (void)std::system("cls");
    }

private:
    static std::mt19937 seed() {
        std::random_device device;
        std::seed_seq sequence{device(), device(), device(), device()};
        return std::mt19937(sequence);
    }

    // Text from print and clear_screen passes through here, so callers may add escape sequences
    // without asking whether the console takes them.
    void write(std::string_view text) {
        if (g_console.colours) {
            write_to(g_console.output, g_console.output_is_console, text);
        } else {
            // Without virtual terminal processing an escape sequence would show as text.
            write_to(g_console.output, g_console.output_is_console, without_escape_sequences(text));
        }
    }

    void enter_key_mode() {
        in_key_mode_ = true;
        // Ctrl+C stays a signal (processed input); quick edit would freeze
        // the game when the player clicks into the window.
        const DWORD mode =
            (g_console.input_mode &
             ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_QUICK_EDIT_MODE |
                                 ENABLE_MOUSE_INPUT | ENABLE_VIRTUAL_TERMINAL_INPUT)) |
            ENABLE_EXTENDED_FLAGS | ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT;
        ::SetConsoleMode(g_console.input, mode);
    }

    void leave_key_mode() {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(kReleaseWaitSeconds);
        // Draining inside the loop is what lets a release be noticed. It ends once no key is held,
        // or after kReleaseWaitSeconds if one stays down; the steady clock keeps that limit true
        // when the system time is changed.
        while (keys_.any_held() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            drain();
        }
        ::SetConsoleMode(g_console.input, g_console.input_mode);
        // Keys pressed or typed during play never answer the prompt.
        ::FlushConsoleInputBuffer(g_console.input);
        // The flush may have thrown away a release record, so the held keys are cleared by hand
        // before the next round of play.
        keys_.release_all();
        in_key_mode_ = false;
    }

    void drain() {
        std::array<INPUT_RECORD, 64> records{};
        DWORD pending = 0;
        // Reading goes on until the queue is empty, at most 64 records at a time: 150 waiting
        // records are taken as 64, 64 and 22.
        while (::GetNumberOfConsoleInputEvents(g_console.input, &pending) != 0 && pending > 0) {
            DWORD got = 0;
            if (::ReadConsoleInputW(g_console.input, records.data(),
                                    static_cast<DWORD>(records.size()), &got) == 0 ||
                got == 0) {
                return;
            }
            for (DWORD i = 0; i < got; ++i) {
                // translate_console_record appends, so without the clear the events of earlier
                // records would be applied again.
                events_.clear();
                translate_console_record(records[i], events_);
                for (const InputEvent& event : events_) {
                    keys_.apply(event);
                }
            }
        }
    }

    // One line from the console in its line mode; Ctrl+Z, as the C runtime
    // has it, is end of input.
    static bool read_line() {
        if (is_console(g_console.input)) {
            std::array<wchar_t, 256> buffer{};
            // The text is not kept, only whether a line came. A line of 300 characters with its
            // line end is 302 units: the first read takes 256 without a newline, the second finds
            // it among the other 46.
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
        // Reading single bytes leaves whatever follows the newline for the next prompt. Input that
        // ends without a newline counts as ended.
        while (::ReadFile(g_console.input, &byte, 1, &got, nullptr) != 0 && got == 1) {
            if (byte == '\n') {
                return true;
            }
        }
        return false;
    }

    std::mt19937 generator_;
    ReleasingKeys keys_{true};
    std::vector<InputEvent> events_;
    // Set by the first is_held and cleared by the next prompt, so the modes are switched once per
    // round of play.
    bool in_key_mode_ = false;
    bool sync_open_ = false;
};

}  // namespace

// Returns nullptr when standard input is not a console, before any console setting has been
// touched.
std::unique_ptr<Platform> make_system_platform() {
    if (!is_console(::GetStdHandle(STD_INPUT_HANDLE))) {
        return nullptr;
    }
    return std::make_unique<WindowsPlatform>();
}

void write_error_line(std::string_view line) {
    const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
    std::string text(line);
    text += '\n';
    // Standard error can be redirected separately from standard output, so its own handle is
    // tested here.
    write_to(error, is_console(error), text);
}

}  // namespace kirbalush
