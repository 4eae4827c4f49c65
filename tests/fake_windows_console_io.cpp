// The fake Windows console's input and output: key records typed and read,
// lines read in line mode, waits, and what each screen buffer shows.
#include "fake_windows_console.h"

#include <algorithm>
#include <cwctype>
#include <stdexcept>

namespace kirbalush::testing {

namespace {

constexpr wchar_t kEscape = L'\x1b';
constexpr wchar_t kCtrlC = L'\x03';
// A run of 1000 zero waits that find no input is let through, and the next one throws. A wait that
// finds a record, or times out after a longer wait, starts the count again.
constexpr int kMostEmptyWaits = 1000;

// Converts in two calls, the first only measuring. The length is passed explicitly, so no
// terminator is counted, and empty text returns early because the API treats a length of 0 as an
// error.
std::string narrow(std::wstring_view text) {
    if (text.empty()) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    const int length =
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, bytes.data(), length, nullptr, nullptr);
    return bytes;
}

std::wstring widen(UINT code_page, std::string_view bytes) {
    if (bytes.empty()) {
        return {};
    }
    const int size = static_cast<int>(bytes.size());
    const int length = ::MultiByteToWideChar(code_page, 0, bytes.data(), size, nullptr, 0);
    std::wstring text(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(code_page, 0, bytes.data(), size, text.data(), length);
    return text;
}

// Only the key going down counts, so the pair from ctrl_c() raises one event and its release is
// queued like any other record.
bool is_ctrl_c(const INPUT_RECORD& record) {
    return record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown != 0 &&
           record.Event.KeyEvent.uChar.UnicodeChar == kCtrlC;
}

}  // namespace
INPUT_RECORD key_record(WORD virtual_key, bool down, wchar_t character, DWORD modifiers) {
    INPUT_RECORD record{};
    record.EventType = KEY_EVENT;
    record.Event.KeyEvent.bKeyDown = down ? TRUE : FALSE;
    record.Event.KeyEvent.wRepeatCount = 1;
    record.Event.KeyEvent.wVirtualKeyCode = virtual_key;
    record.Event.KeyEvent.uChar.UnicodeChar = character;
    record.Event.KeyEvent.dwControlKeyState = modifiers;
    return record;
}

std::vector<INPUT_RECORD> typed_line(std::wstring_view text) {
    std::vector<INPUT_RECORD> records;
    for (const wchar_t character : text) {
        // For letters and digits the virtual key code is the upper-case character: 'q' gives 'Q'.
        // The character 0x1A is what Ctrl+Z types, so it becomes the Z key with Ctrl held.
        const auto key = static_cast<WORD>(character == L'\x1a' ? 'Z' : std::towupper(character));
        const DWORD modifiers = character == L'\x1a' ? LEFT_CTRL_PRESSED : 0;
        records.push_back(key_record(key, true, character, modifiers));
        records.push_back(key_record(key, false, character, modifiers));
    }
    records.push_back(key_record(VK_RETURN, true, L'\r'));
    records.push_back(key_record(VK_RETURN, false, L'\r'));
    return records;
}

std::vector<INPUT_RECORD> ctrl_c() {
    return {key_record('C', true, kCtrlC, LEFT_CTRL_PRESSED),
            key_record('C', false, kCtrlC, LEFT_CTRL_PRESSED)};
}

std::string FakeWindowsConsole::screen() const {
    return narrow(main_screen);
}

std::string FakeWindowsConsole::alternate() const {
    return narrow(alternate_screen);
}

void FakeWindowsConsole::type(const std::vector<INPUT_RECORD>& records, double after) {
    if (after <= 0.0) {
        enter_records(records);
        return;
    }
    typing_.emplace_back(now + after, records);
    // arrive() and the waits look only at the front, so the earliest typing must stand there. The
    // sort is stable, so records due at the same moment arrive in the order of the type() calls.
    std::stable_sort(typing_.begin(), typing_.end(), [](const auto& earlier, const auto& later) {
        return earlier.first < later.first;
    });
}

void FakeWindowsConsole::enter_records(const std::vector<INPUT_RECORD>& records) {
    for (const INPUT_RECORD& record : records) {
        // The mode is looked at as each record arrives, not when type() was called, so typing
        // scheduled for later obeys whatever mode the program has set by then.
        if (is_ctrl_c(record) && (input_bits & ENABLE_PROCESSED_INPUT) != 0) {
            raise_event(CTRL_C_EVENT);
        } else {
            input_.push_back(record);
        }
    }
}

void FakeWindowsConsole::arrive(double until) {
    while (!typing_.empty() && typing_.front().first <= until) {
        // Typing can be overdue after a sleep, and the clock must not go back: records due at
        // 100.2 that arrive at 101.0 leave it at 101.0.
        now = std::max(now, typing_.front().first);
        // Copied and removed before it is entered, since entering can run control handlers, and
        // typing_ must already be consistent if they cause more typing.
        const std::vector<INPUT_RECORD> records = typing_.front().second;
        typing_.pop_front();
        enter_records(records);
    }
}

void FakeWindowsConsole::await_input(const char* call) {
    // Loops because an arrival may leave the input empty, as when Ctrl+C became an event. Each
    // round moves the clock to the next typing due.
    while (input_.empty()) {
        if (typing_.empty()) {
            throw std::logic_error(std::string(call) + " would wait for input for ever");
        }
        arrive(typing_.front().first);
    }
}

DWORD FakeWindowsConsole::wait_for_single_object(HANDLE handle, DWORD milliseconds) {
    waits.push_back(milliseconds);
    if (wait_fails || kind(handle) == Kind::Invalid) {
        ::SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    if (kind(handle) != Kind::ConsoleInput) {
        return WAIT_OBJECT_0;  // a file is always ready
    }
    // Handled before the sum below, which would take INFINITE for a finite wait of 4294967295
    // milliseconds.
    if (milliseconds == INFINITE) {
        await_input("WaitForSingleObject");
        return WAIT_OBJECT_0;
    }
    const double until = now + milliseconds / 1000.0;
    // Wakes at the typing's own time, not at the end of the wait: 50 ms from 100.0 with a key due
    // at 100.03 returns at 100.03. Typing that leaves no record does not end the wait.
    while (input_.empty() && !typing_.empty() && typing_.front().first <= until) {
        arrive(typing_.front().first);
    }
    if (!input_.empty()) {
        empty_waits_ = 0;
        return WAIT_OBJECT_0;
    }
    // Time here moves only with the waits: a program that waits for nothing
    // again and again would spin for ever.
    empty_waits_ = milliseconds == 0 ? empty_waits_ + 1 : 0;
    if (empty_waits_ > kMostEmptyWaits) {
        throw std::logic_error("the program spins on waits of 0 milliseconds");
    }
    now = until;
    return WAIT_TIMEOUT;
}

// Typing that falls due during a sleep stays in typing_ until the next wait or blocking read
// brings it in, so neither the event count nor a flush sees it before then.
void FakeWindowsConsole::sleep(DWORD milliseconds) {
    sleeps.push_back(milliseconds);
    now += milliseconds / 1000.0;
}

BOOL FakeWindowsConsole::get_number_of_console_input_events(HANDLE input, DWORD* count) {
    if (kind(input) != Kind::ConsoleInput) {
        return fail(ERROR_INVALID_HANDLE);
    }
    *count = static_cast<DWORD>(input_.size());
    return TRUE;
}

BOOL FakeWindowsConsole::read_console_input(HANDLE input, INPUT_RECORD* records, DWORD length,
                                            DWORD* read) {
    if (kind(input) != Kind::ConsoleInput) {
        return fail(ERROR_INVALID_HANDLE);
    }
    await_input("ReadConsoleInputW");
    // Blocks only for the first record, then hands out what is there, up to `length`, key releases
    // included.
    const auto count = std::min<std::size_t>(length, input_.size());
    std::copy_n(input_.begin(), count, records);
    input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(count));
    *read = static_cast<DWORD>(count);
    return TRUE;
}

BOOL FakeWindowsConsole::flush_console_input_buffer(HANDLE input) {
    if (kind(input) != Kind::ConsoleInput) {
        return fail(ERROR_INVALID_HANDLE);
    }
    input_.clear();
    return TRUE;
}

void FakeWindowsConsole::cooked_line() {
    std::wstring line;
    while (true) {
        await_input("ReadConsoleW");
        const INPUT_RECORD record = input_.front();
        input_.pop_front();
        // Releases are skipped, or each character would be read twice; keys without a character,
        // such as the arrows, are skipped below.
        if (record.EventType != KEY_EVENT || record.Event.KeyEvent.bKeyDown == 0) {
            continue;
        }
        const wchar_t character = record.Event.KeyEvent.uChar.UnicodeChar;
        if (character == 0) {
            continue;
        }
        if (character == L'\r') {
            break;
        }
        line += character;
    }
    // The echo appears in one piece after Enter and goes through show(), which leaves `written`
    // alone. For "ab" the screen gains "ab\n" while the reader gets "ab\r\n".
    if ((input_bits & ENABLE_ECHO_INPUT) != 0) {
        show(line + L"\n");
    }
    line_ = line + L"\r\n";
}

BOOL FakeWindowsConsole::read_console(HANDLE input, wchar_t* buffer, DWORD length, DWORD* read) {
    if (kind(input) != Kind::ConsoleInput) {
        return fail(ERROR_INVALID_HANDLE);
    }
    // What is left of an earlier line is handed out first, whatever the mode is now.
    if (line_.empty()) {
        if ((input_bits & ENABLE_LINE_INPUT) != 0) {
            cooked_line();
        } else {
            // Without line input a read returns what has been typed, Enter
            // as a lone carriage return.
            while (line_.empty()) {
                await_input("ReadConsoleW");
                const INPUT_RECORD record = input_.front();
                input_.pop_front();
                if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown != 0 &&
                    record.Event.KeyEvent.uChar.UnicodeChar != 0) {
                    // One character ends the loop, so each such read returns a single character
                    // even when more are queued.
                    line_ += record.Event.KeyEvent.uChar.UnicodeChar;
                }
            }
        }
    }
    // A line longer than the buffer is handed out over several reads.
    const auto count = std::min<std::size_t>(length, line_.size());
    // With a buffer of 4, "hello" and its Enter come as "hell" and then "o\r\n".
    std::copy_n(line_.begin(), count, buffer);
    line_.erase(0, count);
    *read = static_cast<DWORD>(count);
    return TRUE;
}

BOOL FakeWindowsConsole::read_file(HANDLE input, void* buffer, DWORD length, DWORD* read) {
    if (kind(input) != Kind::File || input != get_std_handle(STD_INPUT_HANDLE)) {
        // ReadFile on the console itself reads as ReadConsoleA does; the
        // game never asks it to.
        return fail(ERROR_INVALID_HANDLE);
    }
    // At the end of the file the count is 0 and the call still succeeds, which is how ReadFile
    // reports the end.
    const std::size_t count = std::min<std::size_t>(length, input_file.size() - input_file_read_);
    std::copy_n(input_file.data() + input_file_read_, count, static_cast<char*>(buffer));
    input_file_read_ += count;
    *read = static_cast<DWORD>(count);
    return TRUE;
}

std::wstring& FakeWindowsConsole::active_screen() {
    return on_alternate_screen ? alternate_screen : main_screen;
}

void FakeWindowsConsole::apply_escape(std::wstring_view sequence) {
    // Entering clears the alternate screen, but asking again while on it changes nothing. Leaving
    // keeps its text, so a test can still look at it. Sequences not named here have no effect.
    if (sequence == L"\x1b[?1049h" && !on_alternate_screen) {
        on_alternate_screen = true;
        alternate_screen.clear();
    } else if (sequence == L"\x1b[?1049l") {
        on_alternate_screen = false;
    } else if (sequence == L"\x1b[?25l") {
        cursor.bVisible = FALSE;
    } else if (sequence == L"\x1b[?25h") {
        cursor.bVisible = TRUE;
    }
}

void FakeWindowsConsole::show(std::wstring_view text) {
    if ((output_mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) == 0) {
        active_screen() += text;
        return;
    }
    // A line feed without a return, as a program may leave the console,
    // goes down from where the line ended.
    const bool feed_only = (output_mode & DISABLE_NEWLINE_AUTO_RETURN) != 0;
    for (const wchar_t character : text) {
        if (escape_.empty() && character != kEscape) {
            // Looked up for each character, because an escape sequence earlier in the same text
            // may have switched screens.
            std::wstring& screen = active_screen();
            // With no line feed on the screen rfind gives npos, and adding 1 wraps to 0, the start
            // of the text. After "abc" the column is 3, so a bare feed is followed by three
            // spaces.
            const std::size_t line_start = screen.rfind(L'\n') + 1;
            const std::size_t column = screen.size() - line_start;
            screen += character;
            if (character == L'\n' && feed_only) {
                screen.append(column, L' ');
            }
            continue;
        }
        escape_ += character;
        // ESC [ parameters, then a final byte from @ to ~.
        const bool ended = escape_.size() >= 3 && character >= L'@' && character <= L'~';
        if (ended || (escape_.size() == 2 && character != L'[')) {
            apply_escape(escape_);
            escape_.clear();
        }
    }
}

BOOL FakeWindowsConsole::write_console(HANDLE output, const wchar_t* text, DWORD length,
                                       DWORD* written_length) {
    if (kind(output) != Kind::ConsoleOutput) {
        return fail(ERROR_INVALID_HANDLE);
    }
    // Comes before the text is recorded or shown, so whatever the handlers write or change
    // meanwhile takes effect ahead of it.
    event_arrives_now();
    const std::wstring_view shown(text, length);
    written += narrow(shown);
    show(shown);
    *written_length = length;
    return TRUE;
}

BOOL FakeWindowsConsole::write_file(HANDLE output, const void* bytes, DWORD length,
                                    DWORD* written_length) {
    event_arrives_now();
    const std::string_view data(static_cast<const char*>(bytes), length);
    switch (kind(output)) {
    case Kind::File:
        output_file += data;
        break;
    case Kind::ConsoleOutput:
        // Bytes to a console are read in its output code page.
        written += data;
        // The screen shows what the current code page makes of the bytes, while `written` keeps
        // them as they came. A two-byte UTF-8 letter written under code page 866 shows as two
        // characters.
        show(widen(output_code_page, data));
        break;
    default:
        return fail(ERROR_INVALID_HANDLE);
    }
    *written_length = length;
    return TRUE;
}

}  // namespace kirbalush::testing
