// The Windows console on a fake of the console functions: the modes for play
// and for the prompts, what every way out gives back, and the alternate
// screen.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "windows_console_rig.h"

namespace kirbalush::testing {
namespace {

// The consoles a player can start the game in.
struct Setting {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture and work only on the
    // console handed to them. The tests run it before the game opens, which makes its effect part
    // of what the player had.
    void (*set_up)(FakeWindowsConsole& console);
};

const Setting kSettings[] = {
    {"a console that takes escape sequences", [](FakeWindowsConsole&) {}},
    {"a console without escape sequences",
     [](FakeWindowsConsole& console) { console.understands_escapes = false; }},
    {"output redirected", [](FakeWindowsConsole& console) { console.output_redirected = true; }},
    {"output redirected under Wine, which tells no code page",
     [](FakeWindowsConsole& console) {
         console.output_redirected = true;
         console.tells_code_page = false;
     }},
    {"editing settings hidden by a previous program",
     [](FakeWindowsConsole& console) {
         // 0x17 is processed input, line input, echo and mouse input, without
         // ENABLE_EXTENDED_FLAGS (0x80). Without that flag the mode says nothing of Quick Edit or
         // insert mode, so the prompt check below expects both on instead of the found values.
         console.set_console_mode(console.get_std_handle(STD_INPUT_HANDLE), 0x17);
     }},
    {"insert mode and auto-position off",
     [](FakeWindowsConsole& console) {
         // 0xc7 is 0x80 | 0x40 | 0x07: the extended flag is there, so the console does tell its
         // settings, with Quick Edit on and the bits for insert mode (0x20) and auto-position
         // (0x100) clear.
         console.set_console_mode(console.get_std_handle(STD_INPUT_HANDLE), 0xc7);
     }},
    {"the cursor found hidden and half high",
     [](FakeWindowsConsole& console) {
         // The bytes written on the way out end by showing the cursor, yet the state compared
         // afterwards must be hidden again at size 50, so those bytes alone do not satisfy this
         // row.
         console.cursor = {50, FALSE};
     }},
    // Input without line mode, echo or Ctrl+C as an event, Quick Edit off,
    // and output whose line feeds go straight down.
    {"raw input and line feeds without a return left by a previous program",
     [](FakeWindowsConsole& console) {
         // 0x80 is ENABLE_EXTENDED_FLAGS alone. Quick Edit therefore counts as told and off, and
         // the prompts must keep it off while they still switch line input, echo and Ctrl+C
         // handling on.
         console.set_console_mode(console.get_std_handle(STD_INPUT_HANDLE), 0x80);
         console.output_mode = 0x0f;
     }},
    {"virtual-terminal input left on",
     [](FakeWindowsConsole& console) {
         // 0x2f7 is 0x200, virtual-terminal input, on top of 0xf7. The bit has to be gone at the
         // prompts and in play, and back after the game.
         console.set_console_mode(console.get_std_handle(STD_INPUT_HANDLE), 0x2f7);
     }},
};

// Runs `check` on a game in each console a player can start it in, with the
// console as it was found.
template <typename Check>
void in_every_setting(Check check) {
    for (const Setting& setting : kSettings) {
        SCOPED_TRACE(setting.name);
        Game game;
        setting.set_up(game.console);
        const ConsoleState found(game.console);
        check(game, found);
    }
}

TEST(WindowsConsole, PlayReadsKeysWithQuickEditOffAndThePromptsReadEchoedLines) {
    in_every_setting([](Game& game, const ConsoleState& found) {
        ASSERT_NO_FATAL_FAILURE(game.introduction());
        const auto expect_prompt_mode = [&game, &found] {
            const DWORD mode = game.console.input_mode();
            EXPECT_NE(mode & ENABLE_LINE_INPUT, 0U);
            EXPECT_NE(mode & ENABLE_ECHO_INPUT, 0U);
            EXPECT_NE(mode & ENABLE_PROCESSED_INPUT, 0U);
            EXPECT_EQ(mode & ENABLE_VIRTUAL_TERMINAL_INPUT, 0U);
            // The player's own settings, where the console told them.
            const bool told = (found.input_mode & ENABLE_EXTENDED_FLAGS) != 0;
            EXPECT_EQ(game.console.quick_edit, told ? found.quick_edit : true);
            EXPECT_EQ(game.console.insert_mode, told ? found.insert_mode : true);
        };
        expect_prompt_mode();
        ASSERT_NO_FATAL_FAILURE(game.answer_start());
        ASSERT_NO_FATAL_FAILURE(game.play());
        const DWORD play = game.console.input_mode();
        EXPECT_EQ(play & (ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_MOUSE_INPUT |
                          ENABLE_VIRTUAL_TERMINAL_INPUT),
                  0U);
        EXPECT_NE(play & ENABLE_PROCESSED_INPUT, 0U);
        EXPECT_FALSE(game.console.quick_edit);
        ASSERT_NO_FATAL_FAILURE(game.answer_end());
        expect_prompt_mode();
    });
}

TEST(WindowsConsole, CtrlCDuringPlayIsAConsoleEventThatGivesTheConsoleBack) {
    in_every_setting([](Game& game, const ConsoleState& found) {
        ASSERT_NO_FATAL_FAILURE(game.introduction());
        ASSERT_NO_FATAL_FAILURE(game.answer_start());
        ASSERT_NO_FATAL_FAILURE(game.play());
        game.console.type(ctrl_c(), 0.05);
        game.platform->sleep_for(0.1);
        EXPECT_TRUE(game.console.process_ended);
        EXPECT_EQ(ConsoleState(game.console), found);
    });
}

// In the order the game passes through them; reach() plays through the earlier ones to get to a
// later one.
enum class Moment { Introduction, Play, EndPrompt };
// End destroys the platform. The other four leave it alive, so the test can let the game carry on
// after the console has been given back.
enum class WayOut { End, CtrlC, CtrlBreak, WindowClosed, Exit };

struct WayOutCase {
    const char* name;
    WayOut way;
};
const WayOutCase kWaysOut[] = {
    {"the game ends", WayOut::End},      {"Ctrl+C", WayOut::CtrlC},
    {"Ctrl+Break", WayOut::CtrlBreak},   {"the window closed", WayOut::WindowClosed},
    {"exit() on the way", WayOut::Exit},
};

struct MomentCase {
    const char* name;
    Moment moment;
};
const MomentCase kMoments[] = {
    {"at the introduction", Moment::Introduction},
    {"in play", Moment::Play},
    {"at the end prompt", Moment::EndPrompt},
};

// The fatal assertions return from this helper only, so the caller wraps it in
// ASSERT_NO_FATAL_FAILURE as well to stop its own test.
void reach(Game& game, Moment moment) {
    ASSERT_NO_FATAL_FAILURE(game.introduction());
    if (moment == Moment::Introduction) {
        return;
    }
    ASSERT_NO_FATAL_FAILURE(game.answer_start());
    ASSERT_NO_FATAL_FAILURE(game.play());
    if (moment == Moment::Play) {
        return;
    }
    ASSERT_NO_FATAL_FAILURE(game.answer_end());
}

// What the game goes on drawing until the process ends.
void go_on(Game& game, Moment moment) {
    // Play has not begun at the introduction, so this asks for the switch to play after the
    // console has been given back, and the switch must leave no trace.
    if (moment == Moment::Introduction) {
        game.platform->begin(Phase::Play);
    }
    if (moment != Moment::EndPrompt) {
        game.platform->clear_screen();
        game.platform->print("frame\n");
    }
}

// Play is drawn on the alternate screen with the cursor hidden.
std::string bytes_given_back(bool alternate_screen) {
    return alternate_screen ? "\x1b[?2026l\x1b[?25h\x1b[?1049l\x1b[0m" : "\x1b[?2026l\x1b[0m";
}

bool ends_with(const std::string& text, const std::string& end) {
    // The size check comes first: for a shorter text the subtraction would wrap round and
    // compare() would throw std::out_of_range.
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Runs 9 settings by 3 moments by 5 ways out, 135 games, each on a fresh fake console.
TEST(WindowsConsole, EveryWayOutGivesBackWhatWasFoundAndNothingIsSwitchedOnAfter) {
    for (const Setting& setting : kSettings) {
        for (const MomentCase& moment : kMoments) {
            for (const WayOutCase& way : kWaysOut) {
                SCOPED_TRACE(std::string(setting.name) + ", " + moment.name + ", " + way.name);
                Game game;
                setting.set_up(game.console);
                const ConsoleState found(game.console);
                ASSERT_NO_FATAL_FAILURE(reach(game, moment.moment));
                // Read before the way out, which switches the alternate screen off; afterwards it
                // could no longer tell which bytes to expect.
                const bool alternate = game.console.on_alternate_screen;
                switch (way.way) {
                case WayOut::End:
                    game.platform.reset();
                    break;
                case WayOut::CtrlC:
                    EXPECT_TRUE(game.console.raise_event(CTRL_C_EVENT));
                    break;
                case WayOut::CtrlBreak:
                    EXPECT_TRUE(game.console.raise_event(CTRL_BREAK_EVENT));
                    break;
                case WayOut::WindowClosed:
                    EXPECT_TRUE(game.console.raise_event(CTRL_CLOSE_EVENT));
                    break;
                case WayOut::Exit:
                    game.console.run_exit_functions();
                    break;
                }
                EXPECT_EQ(ConsoleState(game.console), found);
                // A reference, so it follows later writes; given_back below is a copy, and
                // comparing the two shows whether anything was written after the way out.
                const std::string& out = game.console.output_redirected ? game.console.output_file
                                                                        : game.console.written;
                if (game.console.understands_escapes || game.console.output_redirected) {
                    EXPECT_TRUE(ends_with(out, bytes_given_back(alternate)));
                } else {
                    // A console that does not understand escapes would show them as text, so not
                    // one may have been written during the whole game.
                    EXPECT_EQ(out.find('\x1b'), std::string::npos);
                }

                const std::string given_back = out;
                const std::size_t commands = game.console.commands.size();
                // Empty after WayOut::End, which has already destroyed the platform. In the other
                // cases the game draws on and then closes normally, so this also checks that the
                // console is not given back twice.
                if (game.platform) {
                    go_on(game, moment.moment);
                    game.platform.reset();
                }
                EXPECT_EQ(ConsoleState(game.console), found);
                EXPECT_EQ(out, given_back);
                EXPECT_EQ(game.console.commands.size(), commands);
                // With the platform gone, no handler may stay registered that could be called for
                // a console object that no longer exists.
                EXPECT_EQ(game.console.handlers(), 0U);
            }
        }
    }
}

TEST(WindowsConsole, NothingTheGameDoesAfterTheConsoleIsGivenBackChangesIt) {
    FakeWindowsConsole fake;
    const ConsoleState found(fake);
    const std::unique_ptr<Console> console = make_windows_console(fake);
    EXPECT_TRUE(fake.raise_event(CTRL_C_EVENT));
    const std::string given_back = fake.written;
    console->switch_state("", input(InputMode::Keys));
    TerminalState alternate = input(InputMode::Keys);
    alternate.set(Switch::AlternateScreen);
    console->switch_state("\x1b[?1049h", alternate);
    console->write("\x1b[?25l");
    console->clear();
    console->switch_state("", input(InputMode::Line));
    EXPECT_EQ(ConsoleState(fake), found);
    EXPECT_EQ(fake.written, given_back);
    EXPECT_TRUE(fake.commands.empty());
}

// The handlers run on a thread of their own while the game goes on: one that
// comes in the middle of a switch waits for it, and gives back what it
// switched on.
TEST(WindowsConsole, AConsoleEventDuringASwitchGivesBackWhatTheSwitchTurnedOn) {
    FakeWindowsConsole fake;
    const ConsoleState found(fake);
    const std::unique_ptr<Console> console = make_windows_console(fake);
    fake.raise_event_during_next_write(CTRL_C_EVENT);
    TerminalState alternate;
    alternate.set(Switch::AlternateScreen);
    console->switch_state("\x1b[?1049h", alternate);
    fake.join_handlers();
    EXPECT_TRUE(fake.process_ended);
    EXPECT_EQ(ConsoleState(fake), found);
    EXPECT_EQ(fake.written, "\x1b[?1049h\x1b[?2026l\x1b[?1049l\x1b[0m");
}

TEST(WindowsConsole, PlayIsDrawnOnTheAlternateScreenSoThePlayersBufferSurvivesTheClears) {
    Game game;
    game.introduction();
    game.answer_start();
    game.play();
    EXPECT_TRUE(game.console.on_alternate_screen);
    // Wipes the "frame" that play() drew, so the alternate screen holds "frame 2" alone, and makes
    // the second "cls" after the one in play().
    game.platform->clear_screen();
    game.platform->print("frame 2\n");
    EXPECT_EQ(game.console.alternate(), "frame 2\n");
    EXPECT_EQ(game.console.commands, (std::vector<std::string>{"cls", "cls"}));
    game.answer_end();
    game.platform.reset();
    // The history, the introduction, then the last frame and the end prompt
    // with the echo of its Enter.
    EXPECT_EQ(game.console.screen(), "C:\\>kirbalush\nКирбалуш\nstart\nframe 2\nend\n");
    EXPECT_FALSE(game.console.on_alternate_screen);
}

}  // namespace
}  // namespace kirbalush::testing
