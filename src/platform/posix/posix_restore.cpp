// Giving the terminal back on POSIX systems, as it was found.
#include "posix/posix_restore.h"

#include <termios.h>

#include <array>
#include <cstdint>
#include <string_view>

#include "console/escapes.h"
#include "posix/posix_job_control.h"
#include "posix/posix_output.h"
#include "posix/posix_record.h"
#include "posix/posix_replies.h"
#include "terminal/protocol.h"

namespace kirbalush::posix {

namespace {

// The sequence that switches off what is on, indexed by the flags, focus and
// alternate-screen bits. Each ends any synchronized update and resets the
// colours.
struct RestoreBytes {
    std::array<char, 64> bytes{};
    std::size_t size = 0;
    void append(std::string_view part) {
        for (const char c : part) {
            bytes[size++] = c;
        }
    }
};
std::array<RestoreBytes, 8> g_restore{};

const RestoreBytes& restore_bytes(int bits) {
    return g_restore[((bits & kFlags) != 0 ? 1 : 0) | ((bits & kFocus) != 0 ? 2 : 0) |
                     ((bits & kAlternate) != 0 ? 4 : 0)];
}

}  // namespace

void prepare_restore() {
    for (std::size_t index = 0; index < g_restore.size(); ++index) {
        RestoreBytes& restore = g_restore[index];
        restore.append(kEndSync);
        if ((index & 1) != 0) {
            restore.append(kPopFlags);
        }
        if ((index & 2) != 0) {
            restore.append(kFocusReportsOff);
        }
        if ((index & 4) != 0) {
            restore.append(kLeaveAlternateScreen);
        }
        restore.append(kReset);
        if ((index & 1) != 0) {
            restore.append(kRequestAttributes);  // the barrier behind the pop
        }
    }
}

bool restore_terminal() {
    TerminalRecord& terminal = record();
    const int bits = terminal.bits.load();
    if ((bits & kGivenBack) != 0) {
        return true;
    }
    if (in_background()) {
        return false;
    }
    const RestoreBytes& restore = restore_bytes(bits);
    write_all(terminal.output, restore.bytes.data(), restore.size);
    int answers = 0;
    std::int64_t deadline = 0;
    if ((bits & kReplyDue) != 0) {
        answers = 1;
        deadline = terminal.reply_deadline.load();
    }
    if ((bits & kFlags) != 0) {
        // The pop went out with a request behind it: what the terminal
        // encoded as keys before it took the pop (the release of Ctrl+C or
        // Ctrl+Z) comes ahead of the answer, and must not reach the shell.
        ++answers;
        const std::int64_t barrier =
            now_nanoseconds() + static_cast<std::int64_t>(kReplySeconds * 1e9);
        deadline = deadline > barrier ? deadline : barrier;
    }
    if (answers > 0) {
        discard_replies(terminal.input, answers, deadline);
    }
    if ((bits & kKeyMode) != 0 || answers > 0) {
        // What was typed in play, or sent in answer, is nobody's input.
        ::tcsetattr(terminal.input, TCSAFLUSH, &terminal.found);
    } else if ((bits & kLineMode) != 0) {
        // A line typed at a prompt stays for the shell, as after any program.
        ::tcsetattr(terminal.input, TCSANOW, &terminal.found);
    }
    return true;
}

void restore_at_exit() {
    std::atomic<int>& bits = record().bits;
    if ((bits.load() & (kKeyMode | kLineMode | kFlags | kFocus | kReplyDue | kAlternate)) != 0 &&
        restore_terminal()) {
        bits.store(0);
    }
}

}  // namespace kirbalush::posix
