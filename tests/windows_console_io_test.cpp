// The Windows console's output and input on a fake of the console
// functions: a console without escape sequences, redirected output, the code
// page, key records, waits and lines.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "windows_console_rig.h"

namespace kirbalush::testing {
namespace {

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

TEST(WindowsConsole, AWindowTooSmallForAFrameIsToldUnderItWhatSizeItNeeds) {
    Game game;
    game.console.window_columns = 40;
    game.console.window_rows = 15;
    game.introduction();
    game.answer_start();
    game.play();
    EXPECT_EQ(game.console.alternate(), "frame\n");
    game.console.window_rows = 1;
    game.platform->clear_screen();
    game.platform->print("frame\n");
    EXPECT_EQ(game.console.alternate(),
              "frame\nОкно мало для поля: нужно не меньше 5 столбцов и 2 строк, а сейчас 40 × 1.");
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
              "\f"
              "frame\n\x1b[0m"
              "end\x1b[0m"
              "\x1b[?2026l\x1b[0m");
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
    open.console->switch_state("", input(InputMode::Keys));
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
    expected.push_back({InputKind::Press, Key::Q, L'й'});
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
            answers.push_back(open.console->read_line() == Console::LineRead::Line);
        }
        EXPECT_EQ(answers, c.answers);
    }
}

TEST(WindowsConsole, ReadsLinesFromARedirectedInputToItsEnd) {
    OpenConsole open;
    open.fake.input_redirected = true;
    open.fake.input_file = "\r\nyes\n";
    open.open();
    EXPECT_EQ(open.console->read_line(), Console::LineRead::Line);
    EXPECT_EQ(open.console->read_line(), Console::LineRead::Line);
    EXPECT_EQ(open.console->read_line(), Console::LineRead::Ended);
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
