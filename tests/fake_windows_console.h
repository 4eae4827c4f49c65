// A Windows console behind the console functions, for the tests: its modes,
// code page, cursor, screen buffers, input records and ways out, each as
// strict as conhost's own.
#pragma once

#include <windows.h>

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "console/clock.h"
#include "windows/console_api.h"

namespace kirbalush::testing {

// The record of a key going down or up.
INPUT_RECORD key_record(WORD virtual_key, bool down, wchar_t character = 0, DWORD modifiers = 0);
// A line typed and ended with Enter: each character down and up.
std::vector<INPUT_RECORD> typed_line(std::wstring_view text);
// Ctrl+C pressed and let go.
std::vector<INPUT_RECORD> ctrl_c();

class FakeWindowsConsole final : public ConsoleApi {
public:
    // The game's clock on the console's time, which moves only when the game
    // waits for input or sleeps.
    class Time final : public Clock {
    public:
        explicit Time(const FakeWindowsConsole& console) : console_(console) {}
        double monotonic_seconds() override { return console_.now; }

    private:
        const FakeWindowsConsole& console_;
    };

    FakeWindowsConsole();
    FakeWindowsConsole(const FakeWindowsConsole&) = delete;
    FakeWindowsConsole& operator=(const FakeWindowsConsole&) = delete;
    FakeWindowsConsole(FakeWindowsConsole&&) = delete;
    FakeWindowsConsole& operator=(FakeWindowsConsole&&) = delete;
    ~FakeWindowsConsole() override;

    // What the console is, set before the game opens it.
    bool input_redirected = false;  // standard input a file: these bytes
    std::string input_file;
    bool output_redirected = false;  // standard output a file: what is written to it
    std::string output_file;
    // Virtual terminal processing, which conhost before Windows 10 lacks.
    bool understands_escapes = true;
    bool tells_code_page = true;  // Wine with output redirected says 0
    bool wait_fails = false;      // a wait on the input handle fails

    // Its state, as the player would find it after the game. The input mode
    // is kept as conhost keeps it: the mode's own bits, and the editing
    // settings apart. A mode set with any of the settings' bits
    // (ENABLE_EXTENDED_FLAGS alone will do) sets them all and has them
    // reported; a mode without leaves them as they are, unreported.
    DWORD input_bits =
        ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_MOUSE_INPUT;
    bool quick_edit = true;
    bool insert_mode = true;
    bool auto_position = true;
    bool reports_editing_settings = true;
    DWORD output_mode = ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT;
    UINT output_code_page = 866;
    CONSOLE_CURSOR_INFO cursor{25, TRUE};
    // The window onto the screen buffer, in cells.
    SHORT window_columns = 120;
    SHORT window_rows = 30;
    // The text shown in each screen buffer, with what escape sequences are
    // shown as text, and whether the alternate one is in use.
    std::wstring main_screen = L"C:\\>kirbalush\n";
    std::wstring alternate_screen;
    bool on_alternate_screen = false;
    // Everything the program wrote to the console, in UTF-8, escape
    // sequences and all; the console's echo is not part of it.
    std::string written;
    // The commands run, the waits asked for (milliseconds) and the sleeps.
    std::vector<std::string> commands;
    std::vector<DWORD> waits;
    std::vector<DWORD> sleeps;
    double now = 100.0;

    // What GetConsoleMode reports for the input.
    DWORD input_mode() const;
    std::string screen() const;     // the main screen, in UTF-8
    std::string alternate() const;  // the alternate screen, in UTF-8

    // Typed now, or `after` seconds from now. With processed input, Ctrl+C
    // never reaches the input: it raises the console control event.
    void type(const std::vector<INPUT_RECORD>& records, double after = 0.0);
    // What the console does for Ctrl+C, Ctrl+Break or a closed window: the
    // handlers from the last registered on, until one returns TRUE. Returns
    // whether the default handler then ends the process, as it does when
    // they all return FALSE.
    bool raise_event(DWORD event);
    bool process_ended = false;
    // The event arrives while the next write is on its way: the handlers run
    // on a thread of their own, as the system runs them, and the write goes
    // on once they return, or after a tenth of a second, when they are taken
    // to be waiting for it. join_handlers() waits for them to return.
    void raise_event_during_next_write(DWORD event);
    void join_handlers();
    std::size_t handlers() const { return handlers_.size(); }
    // What exit() does after main: the atexit functions, the last first.
    void run_exit_functions();
    std::size_t exit_functions() const { return exit_functions_.size(); }

    HANDLE get_std_handle(DWORD which) override;
    BOOL get_console_mode(HANDLE handle, DWORD* mode) override;
    BOOL set_console_mode(HANDLE handle, DWORD mode) override;
    UINT get_console_output_cp() override;
    BOOL set_console_output_cp(UINT code_page) override;
    BOOL get_console_cursor_info(HANDLE output, CONSOLE_CURSOR_INFO* info) override;
    BOOL get_console_screen_buffer_info(HANDLE output, CONSOLE_SCREEN_BUFFER_INFO* info) override;
    BOOL set_console_cursor_info(HANDLE output, const CONSOLE_CURSOR_INFO* info) override;
    BOOL set_console_ctrl_handler(PHANDLER_ROUTINE routine, BOOL add) override;
    DWORD wait_for_single_object(HANDLE handle, DWORD milliseconds) override;
    void sleep(DWORD milliseconds) override;
    BOOL get_number_of_console_input_events(HANDLE input, DWORD* count) override;
    BOOL read_console_input(HANDLE input, INPUT_RECORD* records, DWORD length,
                            DWORD* read) override;
    BOOL flush_console_input_buffer(HANDLE input) override;
    BOOL read_console(HANDLE input, wchar_t* buffer, DWORD length, DWORD* read) override;
    BOOL read_file(HANDLE input, void* buffer, DWORD length, DWORD* read) override;
    BOOL write_console(HANDLE output, const wchar_t* text, DWORD length, DWORD* written) override;
    BOOL write_file(HANDLE output, const void* bytes, DWORD length, DWORD* written) override;
    int run_command(const char* command) override;
    void at_exit(void (*function)()) override;

private:
    enum class Kind { ConsoleInput, ConsoleOutput, File, Invalid };
    Kind kind(HANDLE handle) const;
    BOOL fail(DWORD error);
    BOOL set_input_mode(DWORD mode);
    // Moves the typing due by `until` into the input.
    void arrive(double until);
    // Waits for a record, as a read that blocks does; fails the test when
    // nothing would ever come.
    void await_input(const char* call);
    void enter_records(const std::vector<INPUT_RECORD>& records);
    void event_arrives_now();
    std::wstring& active_screen();
    void show(std::wstring_view text);
    void apply_escape(std::wstring_view sequence);
    // Reads a line in line mode, with its Enter as "\r\n", echoed where
    // echo is on.
    void cooked_line();

    std::deque<INPUT_RECORD> input_;
    std::deque<std::pair<double, std::vector<INPUT_RECORD>>> typing_;
    std::wstring line_;    // what a read in line mode has left of its line
    std::wstring escape_;  // an escape sequence written in pieces
    std::size_t input_file_read_ = 0;
    std::vector<PHANDLER_ROUTINE> handlers_;
    std::vector<void (*)()> exit_functions_;
    std::optional<DWORD> event_during_write_;
    int empty_waits_ = 0;
    std::thread handler_thread_;
};

}  // namespace kirbalush::testing
