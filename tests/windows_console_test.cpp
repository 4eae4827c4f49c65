// The Windows console on a fake of the console functions: the modes for play
// and for the prompts, what every way out gives back, the alternate screen,
// redirected output, a console without escape sequences, keys and lines.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "console/console_platform.h"
#include "fake_windows_console.h"
#include "windows/windows_console.h"

namespace kirbalush::testing {
namespace {

// What a player finds of the console after the game.
struct ConsoleState {
    DWORD input_mode = 0;
    bool quick_edit = false;
    bool insert_mode = false;
    bool auto_position = false;
    DWORD output_mode = 0;
    UINT output_code_page = 0;
    DWORD cursor_size = 0;
    bool cursor_visible = false;
    bool on_alternate_screen = false;

    explicit ConsoleState(const FakeWindowsConsole& console)
        : input_mode(console.input_mode()),
          quick_edit(console.quick_edit),
          insert_mode(console.insert_mode),
          auto_position(console.auto_position),
          output_mode(console.output_mode),
          output_code_page(console.output_code_page),
          cursor_size(console.cursor.dwSize),
          cursor_visible(console.cursor.bVisible != FALSE),
          on_alternate_screen(console.on_alternate_screen) {}
    bool operator==(const ConsoleState&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ConsoleState& state) {
    return out << std::hex << "input mode 0x" << state.input_mode << std::dec << ", Quick Edit "
               << state.quick_edit << ", insert " << state.insert_mode << ", auto-position "
               << state.auto_position << std::hex << ", output mode 0x" << state.output_mode
               << std::dec << ", code page " << state.output_code_page << ", cursor "
               << state.cursor_size << (state.cursor_visible ? " shown" : " hidden")
               << (state.on_alternate_screen ? ", on the alternate screen" : "");
}

// The consoles a player can start the game in.
struct Setting {
    const char* name;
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
         console.set_console_mode(console.get_std_handle(STD_INPUT_HANDLE), 0x17);
     }},
    {"insert mode and auto-position off",
     [](FakeWindowsConsole& console) {
         console.set_console_mode(console.get_std_handle(STD_INPUT_HANDLE), 0xc7);
     }},
    {"the cursor found hidden and half high",
     [](FakeWindowsConsole& console) {
         console.cursor = {50, FALSE};
     }},
    // Input without line mode, echo or Ctrl+C as an event, Quick Edit off,
    // and output whose line feeds go straight down.
    {"raw input and line feeds without a return left by a previous program",
     [](FakeWindowsConsole& console) {
         console.set_console_mode(console.get_std_handle(STD_INPUT_HANDLE), 0x80);
         console.output_mode = 0x0f;
     }},
    {"virtual-terminal input left on",
     [](FakeWindowsConsole& console) {
         console.set_console_mode(console.get_std_handle(STD_INPUT_HANDLE), 0x2f7);
     }},
};

// The game on the console, driven through the platform as the game drives it.
struct Game {
    FakeWindowsConsole console;
    std::unique_ptr<ConsolePlatform> platform;

    void open() {
        std::unique_ptr<Console> opened = open_windows_console(console);
        ASSERT_NE(opened, nullptr);
        platform = std::make_unique<ConsolePlatform>(
            std::move(opened), std::make_unique<FakeWindowsConsole::Time>(console));
    }
    void introduction() {
        open();
        platform->print("Кирбалуш\n");
    }
    void answer_start() {
        console.type(typed_line(L""), 0.5);
        ASSERT_TRUE(platform->prompt("start"));
    }
    // Play, with the cursor hidden as the game hides it, and a frame drawn.
    void play() {
        platform->begin(Phase::Play);
        platform->print("\x1b[?25l");
        platform->clear_screen();
        platform->print("frame\n");
    }
    void answer_end() {
        platform->begin(Phase::EndScreen);
        console.type(typed_line(L""), 0.5);
        ASSERT_TRUE(platform->prompt("end"));
    }
};

TEST(WindowsConsole, PlayReadsKeysWithQuickEditOffAndThePromptsReadEchoedLines) {
    for (const Setting& setting : kSettings) {
        SCOPED_TRACE(setting.name);
        Game game;
        setting.set_up(game.console);
        const ConsoleState found(game.console);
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
    }
}

TEST(WindowsConsole, CtrlCDuringPlayIsAConsoleEventThatGivesTheConsoleBack) {
    for (const Setting& setting : kSettings) {
        SCOPED_TRACE(setting.name);
        Game game;
        setting.set_up(game.console);
        const ConsoleState found(game.console);
        ASSERT_NO_FATAL_FAILURE(game.introduction());
        ASSERT_NO_FATAL_FAILURE(game.answer_start());
        ASSERT_NO_FATAL_FAILURE(game.play());
        game.console.type(ctrl_c(), 0.05);
        game.platform->sleep_for(0.1);
        EXPECT_TRUE(game.console.process_ended);
        EXPECT_EQ(ConsoleState(game.console), found);
    }
}

enum class Moment { Introduction, Play, EndPrompt };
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
    if (moment == Moment::Introduction) {
        game.platform->begin(Phase::Play);
    }
    if (moment != Moment::EndPrompt) {
        game.platform->clear_screen();
        game.platform->print("frame\n");
    }
}

std::string bytes_given_back(bool alternate_screen) {
    return alternate_screen ? "\x1b[?2026l\x1b[0m\x1b[?1049l\x1b[?25h"
                            : "\x1b[?2026l\x1b[0m\x1b[?25h";
}

bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(WindowsConsole, EveryWayOutGivesBackWhatWasFoundAndNothingIsSwitchedOnAfter) {
    for (const Setting& setting : kSettings) {
        for (const MomentCase& moment : kMoments) {
            for (const WayOutCase& way : kWaysOut) {
                SCOPED_TRACE(std::string(setting.name) + ", " + moment.name + ", " + way.name);
                Game game;
                setting.set_up(game.console);
                const ConsoleState found(game.console);
                ASSERT_NO_FATAL_FAILURE(reach(game, moment.moment));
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
                const std::string& out = game.console.output_redirected ? game.console.output_file
                                                                        : game.console.written;
                if (game.console.understands_escapes || game.console.output_redirected) {
                    EXPECT_TRUE(ends_with(out, bytes_given_back(alternate)));
                } else {
                    EXPECT_EQ(out.find('\x1b'), std::string::npos);
                }

                const std::string given_back = out;
                const std::size_t commands = game.console.commands.size();
                if (game.platform) {
                    go_on(game, moment.moment);
                    game.platform.reset();
                }
                EXPECT_EQ(ConsoleState(game.console), found);
                EXPECT_EQ(out, given_back);
                EXPECT_EQ(game.console.commands.size(), commands);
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
    console->enter_key_mode();
    TerminalState alternate;
    alternate.alternate_screen = true;
    console->switch_state("\x1b[?1049h", alternate);
    console->write("\x1b[?25l");
    console->clear();
    console->leave_key_mode();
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
    alternate.alternate_screen = true;
    console->switch_state("\x1b[?1049h", alternate);
    fake.join_handlers();
    EXPECT_TRUE(fake.process_ended);
    EXPECT_EQ(ConsoleState(fake), found);
    EXPECT_EQ(fake.written, "\x1b[?1049h\x1b[?2026l\x1b[0m\x1b[?1049l\x1b[?25h");
}

TEST(WindowsConsole, PlayIsDrawnOnTheAlternateScreenSoThePlayersBufferSurvivesTheClears) {
    Game game;
    game.introduction();
    game.answer_start();
    game.play();
    EXPECT_TRUE(game.console.on_alternate_screen);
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

TEST(WindowsConsole, EachRowOfAFrameStartsAtTheLeftEdgeWhateverOutputModeWasLeft) {
    Game game;
    // A previous program left line feeds that only go down.
    game.console.output_mode = ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT |
                               ENABLE_VIRTUAL_TERMINAL_PROCESSING | DISABLE_NEWLINE_AUTO_RETURN;
    game.introduction();
    game.answer_start();
    game.platform->begin(Phase::Play);
    game.platform->clear_screen();
    game.platform->print("|--|\n|  |\n|--|\n");
    EXPECT_EQ(game.console.alternate(), "|--|\n|  |\n|--|\n");
}

TEST(WindowsConsole, AConsoleWithoutEscapesShowsTheTextWithoutThemAndOneNoticeLine) {
    Game game;
    game.console.understands_escapes = false;
    game.introduction();
    EXPECT_EQ(game.console.screen(),
              "C:\\>kirbalush\n"
              "Кирбалуш: эта консоль не понимает цветовые коды, игра пойдёт без цветов.\n"
              "Кирбалуш\n");
    EXPECT_EQ(game.console.output_mode, DWORD{ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT});
    game.answer_start();
    game.play();
    // cls clears the one buffer there is.
    EXPECT_EQ(game.console.screen(), "frame\n");
    EXPECT_FALSE(game.console.on_alternate_screen);
    game.answer_end();
    game.platform.reset();
    EXPECT_EQ(game.console.screen(), "frame\nend\n");
}

TEST(WindowsConsole, RedirectedOutputGetsTheUtf8BytesWithTheirEscapes) {
    Game game;
    game.console.output_redirected = true;
    game.introduction();
    game.answer_start();
    game.play();
    game.answer_end();
    game.platform.reset();
    // Neither synchronized updates nor the alternate screen: cls writes a
    // form feed for each frame.
    EXPECT_EQ(game.console.output_file,
              "Кирбалуш\n\x1b[0m"
              "start\x1b[0m"
              "\x1b[?25l\x1b[0m"
              "\f"
              "frame\n\x1b[0m"
              "end\x1b[0m"
              "\x1b[?2026l\x1b[0m\x1b[?25h");
    EXPECT_EQ(game.console.written, "");
}

TEST(WindowsConsole, TheCodePageIsLeftAloneWhereTheConsoleDoesNotTellIt) {
    Game game;
    game.console.tells_code_page = false;
    game.introduction();
    EXPECT_EQ(game.console.output_code_page, 866U);
    // The console gets its text as UTF-16, whatever its code page.
    EXPECT_EQ(game.console.screen(), "C:\\>kirbalush\nКирбалуш\n");
}

TEST(WindowsConsole, TheCodePageIsUtf8WhileTheGameRunsAndAsFoundAfter) {
    Game game;
    game.introduction();
    EXPECT_EQ(game.console.output_code_page, UINT{CP_UTF8});
    game.platform.reset();
    EXPECT_EQ(game.console.output_code_page, 866U);
}

TEST(WindowsConsole, ARedirectedInputGetsNoConsoleAndLeavesEverythingAlone) {
    FakeWindowsConsole console;
    console.input_redirected = true;
    const ConsoleState found(console);
    EXPECT_EQ(open_windows_console(console), nullptr);
    EXPECT_EQ(ConsoleState(console), found);
    EXPECT_EQ(console.handlers(), 0U);
    EXPECT_EQ(console.exit_functions(), 0U);
    EXPECT_EQ(console.written, "");
}

// The console itself, below the platform.
struct OpenConsole {
    FakeWindowsConsole fake;
    std::unique_ptr<Console> console;

    void open() { console = make_windows_console(fake); }
};

TEST(WindowsConsole, KeyRecordsAreReadAsTheGamesEventsAllOfThemInOneRead) {
    OpenConsole open;
    open.open();
    open.console->enter_key_mode();
    std::vector<INPUT_RECORD> records;
    std::vector<InputEvent> expected;
    // More than one read of records takes.
    for (int i = 0; i < 50; ++i) {
        records.push_back(key_record(VK_LEFT, true));
        records.push_back(key_record(VK_LEFT, false));
        expected.push_back({InputKind::Press, Key::Left});
        expected.push_back({InputKind::Release, Key::Left});
    }
    INPUT_RECORD focus{};
    focus.EventType = FOCUS_EVENT;
    records.push_back(focus);
    expected.push_back({InputKind::FocusOut});
    records.push_back(key_record('Q', true, L'й'));
    expected.push_back({InputKind::Press, Key::Q});
    open.fake.type(records, 0.1);
    std::vector<InputEvent> events;
    EXPECT_TRUE(open.console->read_events(1.0, events));
    EXPECT_EQ(events, expected);
    EXPECT_DOUBLE_EQ(open.fake.now, 100.1);
}

TEST(WindowsConsole, AWaitForKeysEndsWhenItsTimeIsUpAndAFailedWaitStillTakesItsTime) {
    OpenConsole open;
    open.open();
    std::vector<InputEvent> events;
    EXPECT_TRUE(open.console->read_events(0.25, events));
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(open.fake.waits, (std::vector<DWORD>{250}));
    EXPECT_DOUBLE_EQ(open.fake.now, 100.25);

    open.fake.wait_fails = true;
    EXPECT_TRUE(open.console->read_events(0.25, events));
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(open.fake.sleeps, (std::vector<DWORD>{250}));
}

TEST(WindowsConsole, ReadsALineToItsEnterAndTakesCtrlZAsTheEndOfInput) {
    struct Case {
        const char* name;
        std::vector<std::wstring> typed;
        std::vector<bool> answers;
    };
    const Case cases[] = {
        {"Enter", {L""}, {true}},
        {"a word and Enter", {L"да"}, {true}},
        {"Ctrl+Z and Enter", {L"\x1a"}, {false}},
        // Read in pieces to its end: the next line is the next answer.
        {"a line longer than a read", {std::wstring(600, L'x'), L"\x1a"}, {true, false}},
        // Its Enter comes as \r in one piece and \n in the next.
        {"a line whose Enter is split", {std::wstring(255, L'x'), L"\x1a"}, {true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenConsole open;
        open.open();
        for (const std::wstring& line : c.typed) {
            open.fake.type(typed_line(line));
        }
        std::vector<bool> answers;
        for (std::size_t i = 0; i < c.answers.size(); ++i) {
            answers.push_back(open.console->read_line());
        }
        EXPECT_EQ(answers, c.answers);
    }
}

TEST(WindowsConsole, ReadsLinesFromARedirectedInputToItsEnd) {
    OpenConsole open;
    open.fake.input_redirected = true;
    open.fake.input_file = "\r\nyes\n";
    open.open();
    EXPECT_TRUE(open.console->read_line());
    EXPECT_TRUE(open.console->read_line());
    EXPECT_FALSE(open.console->read_line());
}

TEST(WindowsConsole, KeysTypedDuringPlayNeverAnswerTheEndPrompt) {
    Game game;
    game.introduction();
    game.answer_start();
    game.play();
    // Typed after the last tick read its keys.
    game.console.type(typed_line(L"q"));
    game.answer_end();
    // The prompt took the fresh Enter, not the line typed in play.
    EXPECT_EQ(game.console.screen(), "C:\\>kirbalush\nКирбалуш\nstart\nframe\nend\n");
}

}  // namespace
}  // namespace kirbalush::testing
