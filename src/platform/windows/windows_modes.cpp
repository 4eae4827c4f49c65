// What the game asks of the Windows console and what it gives back.
#include "windows/windows_modes.h"

#include <algorithm>
#include <cmath>

#include "console/escapes.h"
#include "console/switching_off.h"

namespace kirbalush {

namespace {

// The console's editing settings travel in the input mode, flagged by
// ENABLE_EXTENDED_FLAGS: a mode set without any of their bits leaves them as
// they are and hides them from every later read, flag included.
constexpr DWORD kEditingSettings =
    ENABLE_INSERT_MODE | ENABLE_QUICK_EDIT_MODE | ENABLE_AUTO_POSITION | ENABLE_EXTENDED_FLAGS;
// What a console has before anyone changes them: a console whose mode hides
// them is given these back, the best guess there is.
constexpr DWORD kUsualEditingSettings = kEditingSettings;

bool reports_editing_settings(DWORD found) {
    return (found & ENABLE_EXTENDED_FLAGS) != 0;
}

DWORD editing_settings(DWORD found) {
    return reports_editing_settings(found) ? found & kEditingSettings : kUsualEditingSettings;
}

constexpr double kLongestWaitSeconds = 60.0;

}  // namespace

DWORD play_input_mode(DWORD found) {
    constexpr DWORD kOff =
        ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_MOUSE_INPUT | ENABLE_VIRTUAL_TERMINAL_INPUT;
    constexpr DWORD kOn = ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT;
    const DWORD settings = (editing_settings(found) & ~static_cast<DWORD>(ENABLE_QUICK_EDIT_MODE)) |
                           ENABLE_EXTENDED_FLAGS;
    return (found & ~(kEditingSettings | kOff)) | kOn | settings;
}

DWORD prompt_input_mode(DWORD found) {
    // Virtual-terminal input would type an arrow key into the line as an
    // escape sequence.
    constexpr DWORD kOn = ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT;
    return (found & ~(kEditingSettings | ENABLE_VIRTUAL_TERMINAL_INPUT)) | kOn |
           editing_settings(found);
}

std::vector<DWORD> input_modes_given_back(DWORD found) {
    if (reports_editing_settings(found)) {
        return {found};
    }
    // Play switched Quick Edit off: it comes back on, then the found mode
    // hides the settings again as it did.
    return {found | kUsualEditingSettings, found};
}

DWORD drawing_output_mode(DWORD found) {
    return plain_output_mode(found) | ENABLE_VIRTUAL_TERMINAL_PROCESSING;
}

DWORD plain_output_mode(DWORD found) {
    // A mode left with DISABLE_NEWLINE_AUTO_RETURN would draw each row of a
    // frame further right; without wrapping, a long prompt would be cut off.
    return (found & ~static_cast<DWORD>(DISABLE_NEWLINE_AUTO_RETURN)) | ENABLE_PROCESSED_OUTPUT |
           ENABLE_WRAP_AT_EOL_OUTPUT;
}

std::string bytes_given_back(const TerminalState& state) {
    std::string bytes(kEndSync);
    for_each_switched_off(state, [&bytes](std::string_view off) { bytes += off; });
    bytes += kReset;
    return bytes;
}

DWORD wait_milliseconds(double seconds) {
    return static_cast<DWORD>(std::ceil(std::clamp(seconds, 0.0, kLongestWaitSeconds) * 1000.0));
}

}  // namespace kirbalush
