// A Windows console behind the console functions, for the tests: its
// handles, modes, code page, cursor and ways out.
#include "fake_windows_console.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <future>
#include <stdexcept>

namespace kirbalush::testing {

namespace {

// The fake only compares these values to tell its handles apart and never looks behind them, so
// any distinct numbers do.
HANDLE handle_at(std::uintptr_t value) {
    return reinterpret_cast<HANDLE>(value);  // NOLINT(performance-no-int-to-ptr)
}

const HANDLE kInputHandle = handle_at(0x3);
const HANDLE kOutputHandle = handle_at(0x7);
const HANDLE kInputFile = handle_at(0x100);
const HANDLE kOutputFile = handle_at(0x104);

// conhost's input modes, and its editing settings: any of these in a mode set
// makes the settings the mode's and reported; none leaves them as they are,
// unreported.
constexpr DWORD kInputModes = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                              ENABLE_WINDOW_INPUT | ENABLE_MOUSE_INPUT |
                              ENABLE_VIRTUAL_TERMINAL_INPUT;
constexpr DWORD kEditingSettings =
    ENABLE_INSERT_MODE | ENABLE_QUICK_EDIT_MODE | ENABLE_AUTO_POSITION | ENABLE_EXTENDED_FLAGS;
// The only output modes accepted while understands_escapes is false; set_console_mode refuses a
// mode with any other bit.
constexpr DWORD kLegacyOutputModes = ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT;
constexpr DWORD kOutputModes = kLegacyOutputModes | ENABLE_VIRTUAL_TERMINAL_PROCESSING |
                               DISABLE_NEWLINE_AUTO_RETURN | ENABLE_LVB_GRID_WORLDWIDE;

}  // namespace

FakeWindowsConsole::FakeWindowsConsole() = default;

FakeWindowsConsole::~FakeWindowsConsole() {
    // The handler thread works on this object, and destroying a thread that can still be joined
    // would end the test program.
    join_handlers();
}

// Only remembers the event. It is raised by event_arrives_now, and a second call before that
// replaces the first.
void FakeWindowsConsole::raise_event_during_next_write(DWORD event) {
    event_during_write_ = event;
}

void FakeWindowsConsole::join_handlers() {
    // After a join the thread is no longer joinable, so calling this again, or with no event
    // raised, does nothing.
    if (handler_thread_.joinable()) {
        handler_thread_.join();
    }
}

void FakeWindowsConsole::event_arrives_now() {
    if (!event_during_write_) {
        return;
    }
    const DWORD event = *event_during_write_;
    // Cleared before the thread starts, so the event arrives once even if a handler leads back
    // here.
    event_during_write_.reset();
    std::promise<void> returned;
    std::future<void> handlers_returned = returned.get_future();
    // An earlier handler thread must have been joined by now, since assigning over a joinable one
    // ends the program. The lambda owns the promise and is mutable because setting the value
    // changes it.
    handler_thread_ = std::thread([this, event, returned = std::move(returned)]() mutable {
        raise_event(event);
        returned.set_value();
    });
    // The wait is limited because a handler may itself be waiting for the interrupted call to
    // finish; without a limit both would hang. A handler that takes longer than 100 ms runs on
    // beside the caller until join_handlers.
    handlers_returned.wait_for(std::chrono::milliseconds(100));
}

// Puts the mode together from the plain bits and, only while they are reported, the editing
// settings. With quick edit on and the other two off, that adds ENABLE_EXTENDED_FLAGS and
// ENABLE_QUICK_EDIT_MODE.
DWORD FakeWindowsConsole::input_mode() const {
    DWORD mode = input_bits;
    if (reports_editing_settings) {
        mode |= ENABLE_EXTENDED_FLAGS;
        mode |= quick_edit ? ENABLE_QUICK_EDIT_MODE : 0;
        mode |= insert_mode ? ENABLE_INSERT_MODE : 0;
        mode |= auto_position ? ENABLE_AUTO_POSITION : 0;
    }
    return mode;
}

bool FakeWindowsConsole::raise_event(DWORD event) {
    // The handlers run on a thread of the console's while the program goes
    // on; here they run between two of its calls, or while it waits.
    const std::vector<PHANDLER_ROUTINE> handlers(handlers_.rbegin(), handlers_.rend());
    // The newest handler is asked first, and the first to return nonzero keeps the older ones from
    // being called. If none does, the event ends the process. The handlers run from a copy of the
    // list, so one may unregister itself meanwhile.
    const bool ends =
        std::none_of(handlers.begin(), handlers.end(),
                     [event](PHANDLER_ROUTINE handler) { return handler(event) != FALSE; });
    process_ended = process_ended || ends;
    return ends;
}

// Runs the functions last registered first, as atexit does. Each is taken off before its call, so
// none runs twice, and one registered during the run is still reached.
void FakeWindowsConsole::run_exit_functions() {
    while (!exit_functions_.empty()) {
        void (*function)() = exit_functions_.back();
        exit_functions_.pop_back();
        function();
    }
}

// The console's input handle counts only while input is not redirected, but its output handle
// stays valid even when output goes to a file. The file handles exist only while their stream is
// redirected.
FakeWindowsConsole::Kind FakeWindowsConsole::kind(HANDLE handle) const {
    if (handle == kInputHandle && !input_redirected) {
        return Kind::ConsoleInput;
    }
    if (handle == kOutputHandle) {
        return Kind::ConsoleOutput;
    }
    if ((handle == kInputFile && input_redirected) ||
        (handle == kOutputFile && output_redirected)) {
        return Kind::File;
    }
    return Kind::Invalid;
}

// Sets the calling thread's real last error, so code under test can read it with GetLastError, and
// returns FALSE so that callers can fail in one statement.
BOOL FakeWindowsConsole::fail(DWORD error) {
    ::SetLastError(error);
    return FALSE;
}

HANDLE FakeWindowsConsole::get_std_handle(DWORD which) {
    switch (which) {
    case STD_INPUT_HANDLE:
        return input_redirected ? kInputFile : kInputHandle;
    case STD_OUTPUT_HANDLE:
    // Error output shares the handle of standard output, so redirecting output moves both.
    case STD_ERROR_HANDLE:
        return output_redirected ? kOutputFile : kOutputHandle;
    default:
        return INVALID_HANDLE_VALUE;
    }
}

BOOL FakeWindowsConsole::get_console_mode(HANDLE handle, DWORD* mode) {
    switch (kind(handle)) {
    case Kind::ConsoleInput:
        *mode = input_mode();
        return TRUE;
    case Kind::ConsoleOutput:
        *mode = output_mode;
        return TRUE;
    // A file handle fails here like an invalid one, which is how a program can tell a redirected
    // stream from a console.
    default:
        return fail(ERROR_INVALID_HANDLE);
    }
}

BOOL FakeWindowsConsole::set_console_mode(HANDLE handle, DWORD mode) {
    switch (kind(handle)) {
    case Kind::ConsoleInput:
        return set_input_mode(mode);
    case Kind::ConsoleOutput: {
        // Unlike the input mode, nothing of an output mode with bits it does
        // not know is taken.
        const DWORD known = understands_escapes ? kOutputModes : kLegacyOutputModes;
        if ((mode & ~known) != 0) {
            return fail(ERROR_INVALID_PARAMETER);
        }
        output_mode = mode;
        return TRUE;
    }
    default:
        return fail(ERROR_INVALID_HANDLE);
    }
}

BOOL FakeWindowsConsole::set_input_mode(DWORD mode) {
    // Any one editing bit sets all three settings: ENABLE_EXTENDED_FLAGS alone turns quick edit,
    // insert and auto position off. With none of the bits they keep their values, and input_mode()
    // stops reporting them.
    reports_editing_settings = (mode & kEditingSettings) != 0;
    if (reports_editing_settings) {
        quick_edit = (mode & ENABLE_QUICK_EDIT_MODE) != 0;
        insert_mode = (mode & ENABLE_INSERT_MODE) != 0;
        auto_position = (mode & ENABLE_AUTO_POSITION) != 0;
    }
    input_bits = mode & ~kEditingSettings;
    // conhost takes the mode first and complains afterwards, as programs
    // written against it rely on.
    if ((mode & ~(kInputModes | kEditingSettings)) != 0) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    // Echo works only together with line input. The call fails, yet the mode stored above stays in
    // force, so a caller must not take failure to mean that nothing changed.
    if ((mode & ENABLE_ECHO_INPUT) != 0 && (mode & ENABLE_LINE_INPUT) == 0) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    return TRUE;
}

UINT FakeWindowsConsole::get_console_output_cp() {
    // Zero is how this function reports failure, so the code page stays unknown to the caller
    // although the fake still has one.
    return tells_code_page ? output_code_page : 0;
}

BOOL FakeWindowsConsole::set_console_output_cp(UINT code_page) {
    // This asks the real system, so the answer depends on the code pages that the machine running
    // the tests knows.
    if (::IsValidCodePage(code_page) == 0) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    output_code_page = code_page;
    return TRUE;
}

BOOL FakeWindowsConsole::get_console_cursor_info(HANDLE output, CONSOLE_CURSOR_INFO* info) {
    if (kind(output) != Kind::ConsoleOutput) {
        return fail(ERROR_INVALID_HANDLE);
    }
    *info = cursor;
    return TRUE;
}

BOOL FakeWindowsConsole::get_console_screen_buffer_info(HANDLE output,
                                                        CONSOLE_SCREEN_BUFFER_INFO* info) {
    if (kind(output) != Kind::ConsoleOutput) {
        return fail(ERROR_INVALID_HANDLE);
    }
    // A buffer of a few thousand rows, its window at the bottom of it.
    *info = CONSOLE_SCREEN_BUFFER_INFO{};
    info->dwSize = {window_columns, 9001};
    info->srWindow = {0, static_cast<SHORT>(9001 - window_rows),
                      static_cast<SHORT>(window_columns - 1), 9000};
    return TRUE;
}

BOOL FakeWindowsConsole::set_console_cursor_info(HANDLE output, const CONSOLE_CURSOR_INFO* info) {
    if (kind(output) != Kind::ConsoleOutput) {
        return fail(ERROR_INVALID_HANDLE);
    }
    // The size is a percentage of the character cell. A value outside 1 to 100 is refused and
    // leaves the cursor as it was.
    if (info->dwSize < 1 || info->dwSize > 100) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    cursor = *info;
    return TRUE;
}

BOOL FakeWindowsConsole::set_console_ctrl_handler(PHANDLER_ROUTINE routine, BOOL add) {
    if (routine == nullptr) {
        throw std::logic_error("ignoring Ctrl+C is not part of the fake");
    }
    if (add != FALSE) {
        handlers_.push_back(routine);
        return TRUE;
    }
    // A routine may be registered more than once; searching from the back removes its newest
    // registration and leaves the older ones.
    const auto found = std::find(handlers_.rbegin(), handlers_.rend(), routine);
    if (found == handlers_.rend()) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    // The base of a reverse iterator points one past its element, so it is moved on by one first
    // to erase the element that was found.
    handlers_.erase(std::next(found).base());
    return TRUE;
}

int FakeWindowsConsole::run_command(const char* command) {
    if (std::string_view(command) != "cls") {
        throw std::logic_error(std::string("an unexpected command: ") + command);
    }
    commands.emplace_back(command);
    // cls clears the screen buffer in use, all of it; into a file it writes
    // a form feed.
    if (output_redirected) {
        output_file += '\f';
    } else {
        active_screen().clear();
    }
    return 0;
}

void FakeWindowsConsole::at_exit(void (*function)()) {
    // Nothing runs until run_exit_functions is called, so a test can look at the console before
    // and after the program's exit.
    exit_functions_.push_back(function);
}

}  // namespace kirbalush::testing
