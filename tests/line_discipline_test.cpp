// Control characters as the terminal's own modes name them.
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "input_events.h"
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

TEST(LineDiscipline, EchoesTheStartOfALineAsItsModesAsk) {
    using testing::control;
    using testing::press;
    using testing::text;
    using testing::typed;
    termios usual{};
    usual.c_lflag = ECHO | ECHOE | ECHOK | ECHOKE | ECHOCTL | IEXTEN | ICANON;
    usual.c_cc[VERASE] = 0x7f;
    usual.c_cc[VKILL] = 0x15;
    usual.c_cc[VWERASE] = 0x17;
    termios plain = usual;
    plain.c_lflag &= ~static_cast<tcflag_t>(ECHOE | ECHOKE | ECHOCTL);
    termios silent = usual;
    silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    struct Case {
        const char* name;
        const termios& modes;
        std::vector<InputEvent> typed;
        std::string echo;
    };
    const Case cases[] = {
        {"text", usual, {text(U'x'), typed(Key::Q, U'Й'), typed(Key::Space)}, "xЙ "},
        {"a key of the game, as the terminal sends it",
         usual,
         {press(Key::Up), press(Key::Q)},
         "^[[Aq"},
        {"the erase character, one character back",
         usual,
         {text(U'ы'), text(U'x'), control(0x7f), control(0x7f), control(0x7f)},
         "ыx\b \b\b \b"},
        {"a control character is two cells to erase",
         usual,
         {control(0x01), control(0x7f)},
         "^A\b \b\b \b"},
        {"the kill character", usual, {text(U'a'), text(U'b'), control(0x15)}, "ab\b \b\b \b"},
        {"the word erase",
         usual,
         {text(U'a'), text(U' '), text(U'b'), text(U'c'), control(0x17)},
         "a bc\b \b\b \b"},
        {"no ECHOE, ECHOKE, ECHOCTL",
         plain,
         {text(U'a'), control(0x7f), control(0x01), control(0x15)},
         "a\n"},
        {"no echo at all", silent, {text(U'a')}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(echo_of(c.modes, c.typed), c.echo);
    }
}

}  // namespace
}  // namespace kirbalush::posix
