// The built game in a pseudo-terminal: how the screen is cleared when the
// clear command cannot clear or never returns, and what the player finds on
// the screen and in the scrollback after the game.
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "posix/posix_shell.h"
#include "screen_model.h"
#include "terminal_helpers.h"
#include "windows/plain_text.h"

namespace kirbalush::testing {
namespace {

// A frame's sync start with the game's own clear sequence right behind it. Each match contains one
// kBeginSync, so equal counts of the two mean that no frame began in another way, such as with
// text from a clear command.
const std::string kGameClears = std::string(kBeginSync) + std::string(kClearScreen);

// Each case breaks the clear command in a different way, by its environment or by the command
// itself, then plays a few frames. Two things must hold: the frames are cleared by the game's own
// sequence, and the command's complaint shows nowhere on the terminal.
TEST(TerminalClear, AClearThatCannotClearIsNeverHeardFromAndTheGameClearsByItself) {
    const StandInCommand failing("clear", "echo 'clear: cannot clear' >&2; exit 1");
    // Its folder serves as the whole PATH of one case, so that a lookup of clear finds a folder
    // with a command in it, but not that one.
    const StandInCommand elsewhere("not-clear", "exit 0");
    struct Case {
        const char* name;
        const char* term;
        std::string path;
        const char* complaint;  // what that clear writes when it runs
    };
    const Case cases[] = {
        {"TERM unset", nullptr, "", "TERM environment variable not set."},
        {"TERM unknown", "no-such-terminal", "", "unknown terminal type"},
        {"no clear on PATH", "xterm-256color", elsewhere.folder(), "not found"},
        {"a clear that fails", "xterm-256color", failing.folder() + ":/usr/bin:/bin",
         "cannot clear"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalOptions options;
        options.term = c.term;
        options.path = c.path;
        PtySession session(options);
        start_playing(session);
        session.pump_frames(3);
        // Without frames the comparison of counts below would hold as 0 == 0 and prove nothing.
        ASSERT_GE(session.frames().size(), 3U);
        EXPECT_EQ(count_of(session.output(), kGameClears), count_of(session.output(), kBeginSync));
        EXPECT_EQ(quit_and_answer(session, "q"), 0);
        // The search runs over the output from start to exit, so it catches a complaint from a
        // check before the first prompt as well as one from the clear of a frame.
        EXPECT_EQ(session.output().find(c.complaint), std::string::npos) << session.output();
    }
}

TEST(TerminalClear,
     AClearThatNeverReturnsAtStartIsKilledWithWhatItStartedAndTheGameClearsByItself) {
    CommandProcesses processes;
    const StandInCommand hanging("clear", processes.script_with_a_child("wait"));
    TerminalOptions options;
    options.path_first = hanging.folder();
    PtySession session(options);
    const double started = PtySession::now();
    // The wait is longer than the limit tested on the next line. A prompt that comes 2 s after the
    // check's time is then reported as late, not as missing.
    ASSERT_TRUE(session.wait_for(kStartPrompt, posix::kClearCheckSeconds + 3));
    EXPECT_LT(PtySession::now() - started, posix::kClearCheckSeconds + 1.5);
    start_playing(session);
    session.pump_frames(2);
    EXPECT_EQ(count_of(session.output(), kGameClears), count_of(session.output(), kBeginSync));
    EXPECT_EQ(quit_and_answer(session, "q"), 0);
    // The script starts a child and waits for it. Killing the clear command alone would leave that
    // child running, and this would fail.
    EXPECT_TRUE(processes.all_gone_within(5));
}

TEST(TerminalClear, CtrlCAndCtrlZAsKeysActWhileTheClearOfAFrameHangs) {
    // Only a clear of the terminal hangs; the check at start passes.
    const StandInCommand hanging("clear", "[ -t 1 ] && exec sleep 30; exit 0");
    struct Case {
        const char* name;
        const char* key;
        bool stops;
        // The signal that stopped the game where `stops` is set, otherwise the one that ended it.
        int signal_number;
    };
    const Case cases[] = {
        {"Ctrl+C", "\x1b[99;5u", false, SIGINT},
        {"Ctrl+Z", "\x1b[122;5u", true, SIGTSTP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalOptions options;
        options.kind = TerminalKind::Protocol;
        options.path_first = hanging.folder();
        PtySession session(options);
        ASSERT_TRUE(session.wait_for(kStartPrompt, 10));
        const termios found = session.modes();
        session.send("\r");
        // The focus reports are switched on after the keyboard flags are confirmed, so from here
        // on the sequences sent below are read as keys. The wait for a sync start then shows that
        // a frame has begun, and the pump gives its clear time to start and hang.
        ASSERT_TRUE(session.wait_for(kFocusReportsOn, 5));
        ASSERT_TRUE(session.wait_for(kBeginSync, 5));
        session.pump(0.3);
        session.send(c.key);
        if (c.stops) {
            ASSERT_EQ(session.wait_stopped(1.5), c.signal_number);
            expect_modes_restored(found, session.modes_left());
            // A stopped game is still alive, so the case has to end it. Which signal does so is
            // not checked here, just that it was a signal and not an ordinary exit.
            session.job(Job::Kill);
            const int status = session.wait_exit(5);
            ASSERT_TRUE(WIFSIGNALED(status)) << status;
        } else {
            expect_ended_by(session, c.signal_number, 1.5);
            expect_modes_restored(found, session.modes_left());
        }
    }
}

// Terminals with this protocol keep separate keyboard flags for the main and the alternate screen.
// Flags pushed before the switch to the alternate screen would not act in play, and a pop after
// the switch back would miss them. So screen and flags are checked together in play, while
// stopped, after the resume and after the exit.
TEST(TerminalScreen, TheKeyboardFlagsArePushedAndPoppedOnTheScreenThatPlayIsDrawnOn) {
    PtySession session(TerminalKind::Protocol);
    start_playing(session);
    session.pump_frames(2);
    EXPECT_TRUE(session.on_alternate_screen());
    EXPECT_TRUE(session.flags_in_effect());

    session.send("\x1b[122;5u");
    ASSERT_EQ(session.wait_stopped(5), SIGTSTP);
    EXPECT_FALSE(session.on_alternate_screen());
    EXPECT_FALSE(session.flags_left());

    // The first push is already in the output. Searching from this offset makes the wait end at
    // the push that follows the resume.
    const std::size_t stopped_at = session.output().size();
    session.job(Job::Foreground);
    ASSERT_TRUE(session.wait_for(kPushFlags, 5, stopped_at));
    session.pump_frames(2);
    EXPECT_TRUE(session.on_alternate_screen());
    EXPECT_TRUE(session.flags_in_effect());

    EXPECT_EQ(quit_and_answer(session, "\x1b[113u\x1b[113;1:3u"), 0);
    EXPECT_FALSE(session.on_alternate_screen());
    EXPECT_FALSE(session.flags_left());
}

// A program before the game left keyboard flags on: the prompts' entry of no
// flags lies over them on the main screen, and play's flags on play's
// screen. A stop in play gives all of it back; the resume puts the prompts'
// entry back on the main screen before it enters play's screen again.
TEST(TerminalScreen, AStopInPlayOverFlagsLeftOnPutsEachEntryBackOnItsScreen) {
    constexpr int kLeft = 5;
    TerminalOptions options;
    options.kind = TerminalKind::Protocol;
    options.flags_left_pushed = kLeft;
    PtySession session(options);
    start_playing(session);
    session.pump_frames(2);
    const std::vector<int> in_play = {kLeft, 0};
    EXPECT_EQ(session.flags_stack(), in_play);

    session.send("\x1b[122;5u");
    ASSERT_EQ(session.wait_stopped(5), SIGTSTP);
    EXPECT_EQ(session.flags_stack(), std::vector<int>{kLeft});
    EXPECT_FALSE(session.on_alternate_screen());

    const std::size_t stopped_at = session.output().size();
    session.job(Job::Foreground);
    ASSERT_TRUE(session.wait_for(kPushFlags, 5, stopped_at));
    session.pump_frames(2);
    const std::string resumed = session.output().substr(stopped_at);
    EXPECT_LT(resumed.find(kPushNoFlags), resumed.find(kEnterAlternateScreen));
    EXPECT_EQ(session.flags_stack(), in_play);
    EXPECT_TRUE(session.flags_in_effect());

    EXPECT_EQ(quit_and_answer(session, "\x1b[113u\x1b[113;1:3u"), 0);
    EXPECT_EQ(session.flags_stack(), std::vector<int>{kLeft});
    EXPECT_FALSE(session.flags_left());
}

TEST(TerminalScreen, AWindowTooSmallForTheFieldSaysWhatSizeItNeedsUntilItFits) {
    const auto notice = [](int columns, int rows) {
        return "Окно мало для поля: нужно не меньше 30 столбцов и 23 строк, а сейчас " +
               std::to_string(columns) + " × " + std::to_string(rows) + ".";
    };
    TerminalOptions options;
    options.columns = 40;
    options.rows = 15;
    PtySession session(options);
    start_playing(session);
    session.pump_frames(2);
    // Under every frame, after its status lines.
    EXPECT_NE(session.output().find(" сек\n" + std::string(kReset) + notice(40, 15)),
              std::string::npos)
        << session.output();
    const std::vector<std::pair<int, int>> sizes = {{80, 30}, {25, 30}, {30, 23}};
    for (const auto& [columns, rows] : sizes) {
        SCOPED_TRACE(::testing::Message() << columns << " x " << rows);
        session.resize(rows, columns);
        session.pump_frames(1);
        const std::size_t resized = session.output().size();
        session.pump_frames(2);
        const std::string after = session.output().substr(resized);
        const bool fits = columns >= 30 && rows >= 23;
        EXPECT_EQ(count_of(after, "Окно мало"), fits ? 0 : count_of(after, kBeginSync));
        if (!fits) {
            EXPECT_NE(after.find(notice(columns, rows)), std::string::npos);
        }
    }
    EXPECT_EQ(quit_and_answer(session, "q"), 0);
}

// What was on the terminal before the game: lines enough to have scrolled
// some into the history, and the command that started it.
std::string lines_before_the_game() {
    std::string before;
    // With the command line this makes 41 lines, 11 more than the 30 rows of the screen models, so
    // the history is not empty when the game's output is fed in.
    for (int i = 1; i <= 40; ++i) {
        before += "line " + std::to_string(i) + "\n";
    }
    return before + "$ kirbalush\n";
}

// The text of what the game wrote from `begin` to `end`, as a terminal
// without any control sequence would show it.
std::string text_between(const std::string& output, std::size_t begin, std::size_t end) {
    // `end` is exclusive and must not lie before `begin`: the unsigned length would wrap round,
    // and substr would return all the rest of the output.
    return without_escape_sequences(output.substr(begin, end - begin));
}

TEST(TerminalScreen, AfterTheGameTheScreenAndHistoryAreAsFoundThenTheIntroductionAndOneField) {
    enum class Ending { Quit, SuspendedThenQuit, Interrupted };
    struct Case {
        const char* name;
        EraseDisplay erase;
        Ending ending;
        FlagsQuery query = FlagsQuery::Ignored;
    };
    const Case cases[] = {
        {"a terminal like VTE, Q", EraseDisplay::IntoScrollback, Ending::Quit},
        // st takes the question asked before the introduction for a
        // restore of the cursor.
        {"a terminal like st, Q", EraseDisplay::Blanks, Ending::Quit,
         FlagsQuery::RestoresTheCursor},
        {"a terminal like VTE, Ctrl+Z and fg, Q", EraseDisplay::IntoScrollback,
         Ending::SuspendedThenQuit},
        {"a terminal like VTE, Ctrl+C", EraseDisplay::IntoScrollback, Ending::Interrupted},
        {"a terminal like xterm, Q", EraseDisplay::Blanks, Ending::Quit},
        {"a terminal like xterm, Ctrl+Z and fg, Q", EraseDisplay::Blanks,
         Ending::SuspendedThenQuit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PtySession session;
        start_playing(session);
        session.pump_frames(2);
        if (c.ending == Ending::SuspendedThenQuit) {
            session.send("\x1a");
            ASSERT_EQ(session.wait_stopped(5), SIGTSTP);
            session.job(Job::Foreground);
            session.pump_frames(3);
        }
        if (c.ending == Ending::Interrupted) {
            session.send("\x03");
            ASSERT_TRUE(WIFSIGNALED(session.wait_exit(5)));
        } else {
            ASSERT_EQ(quit_and_answer(session, "q"), 0);
        }
        const std::string& output = session.output();

        ScreenModel terminal(c.erase, 30, 80, AlternateScreen::Honoured, c.query);
        terminal.feed(lines_before_the_game());
        terminal.feed(output);
        EXPECT_FALSE(terminal.on_alternate_screen());

        // What the player must find: the introduction with the Enter that
        // answered it, then, after a game played to its end, the last frame
        // and the end prompt with its Enter.
        std::string found = lines_before_the_game();
        const std::size_t intro_end = output.find(kStartPrompt) + kStartPrompt.size();
        found += text_between(output, 0, intro_end) + "\n";
        if (c.ending != Ending::Interrupted) {
            const std::vector<Frame> frames = session.frames();
            ASSERT_FALSE(frames.empty());
            const std::size_t last_frame = output.rfind(kBeginSync, frames.back().end);
            found += text_between(output, last_frame, frames.back().end);
            const std::size_t prompt = output.rfind(kEndPrompt);
            found += text_between(output, prompt, output.find('\n', prompt) + 1);
        }
        ScreenModel expected(c.erase, 30, 80);
        expected.feed(found);
        const std::vector<std::string> lines = terminal.main_lines();
        EXPECT_EQ(lines, expected.main_lines())
            << lines.size() << " lines on the screen and in the history, "
            << expected.main_lines().size() << " expected";
    }
}

TEST(TerminalScreen, TheEndShowsOneLastFieldAndThePromptUnderItWithOrWithoutAnAlternateScreen) {
    struct Case {
        const char* name;
        EraseDisplay erase;
        AlternateScreen alternate;
    };
    const Case cases[] = {
        {"like xterm", EraseDisplay::Blanks, AlternateScreen::Honoured},
        {"like VTE", EraseDisplay::IntoScrollback, AlternateScreen::Honoured},
        {"like GNU screen with altscreen off", EraseDisplay::IntoScrollback,
         AlternateScreen::Ignored},
        {"like the Linux console", EraseDisplay::Blanks, AlternateScreen::Ignored},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalOptions options;
        // The pseudo-terminal and the screen model below must agree on this, or the model would
        // show a screen that the game was not playing on.
        options.ignores_alternate_screen = c.alternate == AlternateScreen::Ignored;
        PtySession session(options);
        start_playing(session);
        session.pump_frames(3);
        ASSERT_EQ(quit_and_answer(session, "q"), 0);

        ScreenModel terminal(c.erase, 30, 80, c.alternate);
        terminal.feed(lines_before_the_game());
        terminal.feed(session.output());
        const std::vector<Frame> frames = session.frames();
        ASSERT_FALSE(frames.empty());
        // The screen ends with the last frame's field and status lines, then
        // the end prompt with the Enter that answered it, once each.
        const std::vector<std::string> screen = terminal.screen_lines();
        // 23 is 20 field rows, two status lines and the prompt's line. The iterator arithmetic
        // below needs at least that many lines.
        ASSERT_GE(screen.size(), 23U);
        const std::vector<std::string> end(screen.end() - 23, screen.end());
        EXPECT_EQ(std::vector<std::string>(end.begin(), end.begin() + 20), frames.back().rows);
        // rfind with position 0 can match at the very start alone, so this tests a prefix and
        // leaves the number behind it open.
        EXPECT_EQ(end[20].rfind("Очки: ", 0), 0U) << end[20];
        EXPECT_EQ(end[21].rfind("Таймер ловушки: ", 0), 0U) << end[21];
        EXPECT_EQ(end[22].rfind(kEndPrompt, 0), 0U) << end[22];
        // A whole second copy of the field still on the screen would make this 4.
        EXPECT_EQ(std::count(screen.begin(), screen.end(), frames.back().rows.front()), 2)
            << "one field: its top and bottom rows";
    }
}

TEST(TerminalScreen, TheEndStandsWithinAFrameOfTheLastFrameAndNothingMovesAfter) {
    // Auto-repeat only: the end must not wait for the keys to fall silent
    // before it shows.
    PtySession session;
    start_playing(session);
    session.pump_frames(2);
    // Q held: a press, then the keyboard's repeats every 40 ms.
    const double held = PtySession::now();
    session.send("q");
    while (!session.end_prompt_shown() && PtySession::now() - held < 5) {
        session.pump(0.04);
        session.send("q");
    }
    ASSERT_TRUE(session.end_prompt_shown());
    // Ten more repeats, 0.4 s in all, stand for a key still held after the prompt has shown.
    for (int i = 0; i < 10; ++i) {
        session.pump(0.04);
        session.send("q");
    }
    // Taken after the last repeat, so the silence that follows lies within the watched time.
    // Anything the game writes once the keys have stopped would be caught too.
    const std::size_t shown = session.output().size();
    session.pump(1.5);
    // Until the Enter, the picture stands: nothing more is written.
    EXPECT_EQ(session.output().substr(shown), "");
    session.send("\r");
    ASSERT_EQ(session.wait_exit(5), 0);

    const std::vector<Frame> frames = session.frames();
    ASSERT_FALSE(frames.empty());
    const std::string& output = session.output();
    const std::size_t prompt_end = output.rfind(kEndPrompt) + kEndPrompt.size();
    double prompt_at = 0;
    // Each arrival pairs the size of the output so far with its time. The first size that reaches
    // the prompt's end gives the moment it was complete: for an end at 5000 and sizes 4800 and
    // 5100, the time of the second.
    for (const auto& [size, at] : session.arrivals()) {
        if (size >= prompt_end) {
            prompt_at = at;
            break;
        }
    }
    // The main screen, the last frame again and the prompt: all of it
    // within about a frame's time of the last frame.
    EXPECT_GT(output.rfind(kEndPrompt), output.rfind(kLeaveAlternateScreen));
    EXPECT_LT(prompt_at - frames.back().at, 0.2);
}

TEST(TerminalScreen, TheCursorIsHiddenDuringPlayAndShownAgainOnEveryWayOut) {
    enum class Ending { Quit, Interrupted, Stopped };
    struct Case {
        const char* name;
        TerminalKind kind;
        Ending ending;
    };
    const Case cases[] = {
        {"Q", TerminalKind::Legacy, Ending::Quit},
        {"Ctrl+C", TerminalKind::Protocol, Ending::Interrupted},
        {"Ctrl+Z", TerminalKind::Protocol, Ending::Stopped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PtySession session(c.kind);
        start_playing(session);
        session.pump_frames(2);
        EXPECT_TRUE(session.terminal().cursor_hidden());
        switch (c.ending) {
        case Ending::Quit:
            session.tap(TestKey::Q);
            ASSERT_TRUE(session.wait_for(kEndPrompt, 5));
            // Checked before the Enter, while the game still runs. The check after the switch
            // could not tell a cursor shown with the prompt from one that came back at the exit.
            EXPECT_FALSE(session.terminal().cursor_hidden()) << "hidden under the end prompt";
            session.tap(TestKey::Enter);
            ASSERT_EQ(session.wait_exit(5), 0);
            break;
        case Ending::Interrupted:
            session.tap(TestKey::CtrlC);
            expect_ended_by(session, SIGINT, 5);
            break;
        case Ending::Stopped:
            session.tap(TestKey::CtrlZ);
            ASSERT_EQ(session.wait_stopped(5), SIGTSTP);
            break;
        }
        // Shared by the three endings. In the Ctrl+Z case the game is stopped but not gone, so the
        // cursor must have come back before the stop.
        EXPECT_FALSE(session.terminal().cursor_hidden());
    }
}

}  // namespace
}  // namespace kirbalush::testing
