// Control characters as the terminal's own modes name them.
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "posix/line_discipline.h"

namespace kirbalush::posix {
namespace {

// Checks that line_action finds a byte among the control characters of the given terminal modes,
// and that signal_of turns the action into a signal number, or 0 for no action and for end of
// input. The helper fills zeroed modes with just these four characters, so no real terminal is
// touched. One table then runs both functions over three such sets.
termios with_characters(cc_t interrupt, cc_t quit, cc_t suspend, cc_t end_of_input) {
    termios modes{};
    modes.c_cc[VINTR] = interrupt;
    modes.c_cc[VQUIT] = quit;
    modes.c_cc[VSUSP] = suspend;
    modes.c_cc[VEOF] = end_of_input;
    return modes;
}

TEST(LineDiscipline, EachControlCharacterMeansWhatThePlayerSetItTo) {
    const auto disabled = static_cast<cc_t>(_POSIX_VDISABLE);
    const termios usual = with_characters(0x03, 0x1c, 0x1a, 0x04);
    // Here 0x03 quits instead of interrupting and 0x1a ends the input instead of suspending, so a
    // lookup with fixed bytes would fail.
    const termios moved = with_characters(0x18, 0x03, 0x19, 0x1a);
    // A byte equal to the disabled value matches all four slots here and must still yield None.
    const termios undefined = with_characters(disabled, disabled, disabled, disabled);
    struct Case {
        const char* name;
        const termios& modes;
        unsigned char byte;
        LineAction action;
        int signal_number;
    };
    const Case cases[] = {
        {"Ctrl+C", usual, 0x03, LineAction::Interrupt, SIGINT},
        {"Ctrl+\\", usual, 0x1c, LineAction::Quit, SIGQUIT},
        {"Ctrl+Z", usual, 0x1a, LineAction::Suspend, SIGTSTP},
        {"Ctrl+D", usual, 0x04, LineAction::EndOfInput, 0},
        {"another control character", usual, 0x18, LineAction::None, 0},
        {"stty intr ^X", moved, 0x18, LineAction::Interrupt, SIGINT},
        {"stty quit ^C", moved, 0x03, LineAction::Quit, SIGQUIT},
        {"stty susp ^Y", moved, 0x19, LineAction::Suspend, SIGTSTP},
        {"stty eof ^Z", moved, 0x1a, LineAction::EndOfInput, 0},
        {"Ctrl+D after stty eof ^Z", moved, 0x04, LineAction::None, 0},
        // The byte that stands for "no character" is one a key can send.
        {"stty intr undef, and the byte it sets", undefined, disabled, LineAction::None, 0},
        {"stty intr undef, and Ctrl+C", undefined, 0x03, LineAction::None, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(line_action(c.modes, c.byte), c.action);
        EXPECT_EQ(signal_of(line_action(c.modes, c.byte)), c.signal_number);
    }
}

}  // namespace
}  // namespace kirbalush::posix
