// What the game asks of the Windows console and gives back, as tables over
// the modes a player's console can be found in.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "windows/windows_modes.h"

namespace kirbalush {
namespace {

// conhost's input mode as a console starts: line input with echo, Ctrl+C an
// event, mouse input, and the editing settings (insert mode, Quick Edit,
// auto-position) reported.
constexpr DWORD kFreshInput = 0x1f7;

TEST(WindowsModes, PlayReadsUnechoedKeyRecordsWithCtrlCAnEventAndQuickEditOff) {
    struct Case {
        const char* name;
        DWORD found;
        DWORD play;
    };
    const Case cases[] = {
        // Quick Edit off, with the flag that makes the console take it;
        // insert mode and auto-position kept.
        {"a fresh console", kFreshInput, 0x1a9},
        // A program set a mode without the editing settings: the console
        // no longer reports them, and they are set as a console starts.
        {"editing settings hidden", 0x017, 0x1a9},
        // Without insert mode and auto-position, ENABLE_EXTENDED_FLAGS alone
        // switches Quick Edit off.
        {"insert mode and auto-position off", 0x0c7, 0x089},
        {"virtual-terminal input left on", 0x2f7, 0x0a9},
        {"processed input left off, window input on", 0x088, 0x089},
        {"nothing at all", 0x000, 0x1a9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(play_input_mode(c.found), c.play);
    }
}

TEST(WindowsModes, PromptsReadAnEchoedLineWhateverModeAPreviousProgramLeft) {
    struct Case {
        const char* name;
        DWORD found;
        DWORD prompt;
    };
    const Case cases[] = {
        {"a fresh console", kFreshInput, kFreshInput},
        {"editing settings hidden", 0x017, 0x1f7},
        {"insert mode and auto-position off", 0x0c7, 0x0c7},
        {"virtual-terminal input left on", 0x2f7, 0x0f7},
        {"raw input, window input on, Quick Edit off", 0x088, 0x08f},
        {"nothing at all", 0x000, 0x1e7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(prompt_input_mode(c.found), c.prompt);
    }
}

TEST(WindowsModes, GivingBackPutsBackTheEditingSettingsAModeHid) {
    struct Case {
        const char* name;
        DWORD found;
        std::vector<DWORD> given_back;
    };
    const Case cases[] = {
        {"a fresh console", kFreshInput, {kFreshInput}},
        {"insert mode and auto-position off", 0x0c7, {0x0c7}},
        {"virtual-terminal input left on", 0x2f7, {0x2f7}},
        // Quick Edit back on as a console starts, then hidden again.
        {"editing settings hidden", 0x017, {0x1f7, 0x017}},
        {"nothing at all", 0x000, {0x1e0, 0x000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(input_modes_given_back(c.found), c.given_back);
    }
}

TEST(WindowsModes, DrawingTakesEscapesWrapsAndStartsEachLineAtTheLeftEdge) {
    struct Case {
        const char* name;
        DWORD found;
        DWORD drawing;
        DWORD plain;
    };
    const Case cases[] = {
        {"a fresh console", 0x03, 0x07, 0x03},
        {"escapes already on", 0x07, 0x07, 0x07},
        {"nothing at all", 0x00, 0x07, 0x03},
        {"line feeds left without a return", 0x0f, 0x07, 0x07},
        {"a grid of lines kept", 0x13, 0x17, 0x13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(drawing_output_mode(c.found), c.drawing);
        EXPECT_EQ(plain_output_mode(c.found), c.plain);
    }
}

TEST(WindowsModes, TheWayOutSwitchesOffWhatIsOnThenResetsTheColour) {
    TerminalState playing;
    playing.set(Switch::AlternateScreen);
    playing.set(Switch::CursorHidden);
    EXPECT_EQ(bytes_given_back(TerminalState{}), "\x1b[?2026l\x1b[0m");
    EXPECT_EQ(bytes_given_back(playing), "\x1b[?2026l\x1b[?25h\x1b[?1049l\x1b[0m");
}

TEST(WindowsModes, WaitsAtLeastAsLongAsAskedAndAtMostAMinute) {
    struct Case {
        const char* name;
        double seconds;
        DWORD milliseconds;
    };
    const Case cases[] = {
        {"no wait", 0.0, 0},
        {"a negative time", -1.0, 0},
        {"a tenth of a millisecond", 0.0001, 1},
        {"a quarter second", 0.25, 250},
        {"just over a quarter second", 0.2504, 251},
        {"just under a minute", 59.9995, 60'000},
        {"a minute", 60.0, 60'000},
        {"a day", 86'400.0, 60'000},
        {"for ever", std::numeric_limits<double>::infinity(), 60'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(wait_milliseconds(c.seconds), c.milliseconds);
    }
}

}  // namespace
}  // namespace kirbalush
