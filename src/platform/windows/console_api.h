// The system functions the Windows console calls, behind one seam: the game
// binds them to Win32 and the C runtime, the tests to a fake console.
#pragma once

#include <windows.h>

namespace kirbalush {

// Each function does what the Win32 or C runtime function of the same name
// does, with its arguments, results and failures; none is ever kinder.
class ConsoleApi {
public:
    ConsoleApi() = default;
    ConsoleApi(const ConsoleApi&) = delete;
    ConsoleApi& operator=(const ConsoleApi&) = delete;
    ConsoleApi(ConsoleApi&&) = delete;
    ConsoleApi& operator=(ConsoleApi&&) = delete;
    virtual ~ConsoleApi() = default;

    virtual HANDLE get_std_handle(DWORD which) = 0;
    virtual BOOL get_console_mode(HANDLE handle, DWORD* mode) = 0;
    virtual BOOL set_console_mode(HANDLE handle, DWORD mode) = 0;
    virtual UINT get_console_output_cp() = 0;
    virtual BOOL set_console_output_cp(UINT code_page) = 0;
    virtual BOOL get_console_cursor_info(HANDLE output, CONSOLE_CURSOR_INFO* info) = 0;
    virtual BOOL set_console_cursor_info(HANDLE output, const CONSOLE_CURSOR_INFO* info) = 0;
    virtual BOOL get_console_screen_buffer_info(HANDLE output,
                                                CONSOLE_SCREEN_BUFFER_INFO* info) = 0;
    virtual BOOL set_console_ctrl_handler(PHANDLER_ROUTINE routine, BOOL add) = 0;

    virtual DWORD wait_for_single_object(HANDLE handle, DWORD milliseconds) = 0;
    virtual void sleep(DWORD milliseconds) = 0;
    virtual BOOL get_number_of_console_input_events(HANDLE input, DWORD* count) = 0;
    virtual BOOL read_console_input(HANDLE input, INPUT_RECORD* records, DWORD length,
                                    DWORD* read) = 0;
    virtual BOOL flush_console_input_buffer(HANDLE input) = 0;
    // ReadConsoleW without a control structure.
    virtual BOOL read_console(HANDLE input, wchar_t* buffer, DWORD length, DWORD* read) = 0;
    // ReadFile without overlapped input.
    virtual BOOL read_file(HANDLE input, void* buffer, DWORD length, DWORD* read) = 0;
    virtual BOOL write_console(HANDLE output, const wchar_t* text, DWORD length,
                               DWORD* written) = 0;
    virtual BOOL write_file(HANDLE output, const void* bytes, DWORD length, DWORD* written) = 0;

    // std::system and std::atexit.
    virtual int run_command(const char* command) = 0;
    virtual void at_exit(void (*function)()) = 0;
};

// The functions themselves.
ConsoleApi& system_console_api();

}  // namespace kirbalush
