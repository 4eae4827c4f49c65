// The Windows console's seam bound to the system.
#include "windows/console_api.h"

#include <cstdlib>

namespace kirbalush {

namespace {

class SystemConsoleApi final : public ConsoleApi {
public:
    HANDLE get_std_handle(DWORD which) override { return ::GetStdHandle(which); }
    BOOL get_console_mode(HANDLE handle, DWORD* mode) override {
        return ::GetConsoleMode(handle, mode);
    }
    BOOL set_console_mode(HANDLE handle, DWORD mode) override {
        return ::SetConsoleMode(handle, mode);
    }
    UINT get_console_output_cp() override { return ::GetConsoleOutputCP(); }
    BOOL set_console_output_cp(UINT code_page) override { return ::SetConsoleOutputCP(code_page); }
    BOOL get_console_cursor_info(HANDLE output, CONSOLE_CURSOR_INFO* info) override {
        return ::GetConsoleCursorInfo(output, info);
    }
    BOOL set_console_cursor_info(HANDLE output, const CONSOLE_CURSOR_INFO* info) override {
        return ::SetConsoleCursorInfo(output, info);
    }
    BOOL get_console_screen_buffer_info(HANDLE output, CONSOLE_SCREEN_BUFFER_INFO* info) override {
        return ::GetConsoleScreenBufferInfo(output, info);
    }
    BOOL set_console_ctrl_handler(PHANDLER_ROUTINE routine, BOOL add) override {
        return ::SetConsoleCtrlHandler(routine, add);
    }

    // The result is a wait status, not a BOOL: zero is WAIT_OBJECT_0, meaning the handle was
    // signalled.
    DWORD wait_for_single_object(HANDLE handle, DWORD milliseconds) override {
        return ::WaitForSingleObject(handle, milliseconds);
    }
    void sleep(DWORD milliseconds) override { ::Sleep(milliseconds); }
    BOOL get_number_of_console_input_events(HANDLE input, DWORD* count) override {
        return ::GetNumberOfConsoleInputEvents(input, count);
    }
    BOOL read_console_input(HANDLE input, INPUT_RECORD* records, DWORD length,
                            DWORD* read) override {
        // The W form is named outright, so characters arrive as UTF-16 whether or not UNICODE is
        // defined.
        return ::ReadConsoleInputW(input, records, length, read);
    }
    BOOL flush_console_input_buffer(HANDLE input) override {
        return ::FlushConsoleInputBuffer(input);
    }
    BOOL read_console(HANDLE input, wchar_t* buffer, DWORD length, DWORD* read) override {
        return ::ReadConsoleW(input, buffer, length, read, nullptr);
    }
    BOOL read_file(HANDLE input, void* buffer, DWORD length, DWORD* read) override {
        return ::ReadFile(input, buffer, length, read, nullptr);
    }
    // Here length and written count UTF-16 units, in write_file() bytes: the letter К is 1 here
    // and 2 there as UTF-8.
    BOOL write_console(HANDLE output, const wchar_t* text, DWORD length, DWORD* written) override {
        return ::WriteConsoleW(output, text, length, written, nullptr);
    }
    BOOL write_file(HANDLE output, const void* bytes, DWORD length, DWORD* written) override {
        return ::WriteFile(output, bytes, length, written, nullptr);
    }

    int run_command(const char* command) override { return std::system(command); }
    void at_exit(void (*function)()) override { (void)std::atexit(function); }
};

}  // namespace

ConsoleApi& system_console_api() {
    // Built on the first call and destroyed at exit. A function passed to at_exit() through it is
    // registered after it was built, so it runs before the destruction and may still use the
    // object.
    static SystemConsoleApi api;
    return api;
}

}  // namespace kirbalush
