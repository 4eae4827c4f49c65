// The built game in a pseudo-terminal: the clear command's processes end
// with the game, and job control on the game's terminal never stops them.
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>

#include <gtest/gtest.h>

#include <string>

#include "terminal_helpers.h"

namespace kirbalush::testing {
namespace {

TEST(TerminalClear, NoProcessOfAFramesClearThatHangsOutlivesAGameEndedByASignal) {
    enum class Ending { SignalToTheGameAlone, KeyToTheForegroundJob, StoppedThenKilled };
    struct Case {
        const char* name;
        TerminalKind kind;
        Ending ending;
        const char* key;
        int signal_number;  // the one that ends the game
    };
    const Case cases[] = {
        {"SIGTERM to the game alone", TerminalKind::Legacy, Ending::SignalToTheGameAlone, "",
         SIGTERM},
        {"SIGHUP to the game alone", TerminalKind::Legacy, Ending::SignalToTheGameAlone, "",
         SIGHUP},
        {"Ctrl+C through the line discipline", TerminalKind::Legacy, Ending::KeyToTheForegroundJob,
         "\x03", SIGINT},
        {"Ctrl+C as a key of the keyboard protocol", TerminalKind::Protocol,
         Ending::KeyToTheForegroundJob, "\x1b[99;5u", SIGINT},
        {"Ctrl+Z, then kill %1", TerminalKind::Legacy, Ending::StoppedThenKilled, "\x1a", SIGTERM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CommandProcesses processes;
        // Only a clear of the terminal hangs; the check at start passes.
        const StandInCommand clear("clear",
                                   "[ -t 1 ] || exit 0; " + processes.script_with_a_child("wait"));
        TerminalOptions options;
        options.kind = c.kind;
        options.path_first = clear.folder();
        PtySession session(options);
        ASSERT_TRUE(session.wait_for(kStartPrompt, 10));
        session.send("\r");
        // Reading the terminal answers the game's queries meanwhile.
        ASSERT_TRUE(session.wait_for(kBeginSync, 5));
        ASSERT_TRUE(processes.started(5));
        switch (c.ending) {
        case Ending::SignalToTheGameAlone:
            session.signal(c.signal_number);
            break;
        case Ending::KeyToTheForegroundJob:
            session.send(c.key);
            break;
        case Ending::StoppedThenKilled:
            session.send(c.key);
            ASSERT_EQ(session.wait_stopped(5), SIGTSTP);
            // Nor does it outlive the stop, to clear the shell's screen.
            EXPECT_TRUE(processes.all_gone_within(5));
            session.job(Job::Kill);
            break;
        }
        expect_ended_by(session, c.signal_number, 5);
        EXPECT_TRUE(processes.all_gone_within(5));
    }
}

TEST(TerminalClear, NothingAKilledClearWritesLandsAfterTheTerminalIsGivenBack) {
    // A clear that is always in the middle of a write: killed is not yet
    // gone, and a write it finishes after the restore would be the last
    // thing on the player's screen.
    const StandInCommand flooding("clear", "[ -t 1 ] && exec yes CLEARING; exit 0");
    for (const int signal_number : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal_number);
        TerminalOptions options;
        options.path_first = flooding.folder();
        PtySession session(options);
        ASSERT_TRUE(session.wait_for(kStartPrompt, 10));
        session.send("\r");
        ASSERT_TRUE(session.wait_for("CLEARING", 5));
        session.pump(0.2);
        session.signal(signal_number);
        expect_ended_by(session, signal_number, 5);
        session.pump(0.3);
        const std::string& out = session.output();
        const std::string restore = std::string(kLeaveAlternateScreen) + std::string(kReset);
        ASSERT_NE(out.rfind(restore), std::string::npos);
        EXPECT_EQ(out.substr(out.rfind(restore) + restore.size()), "");
    }
}

TEST(TerminalClear, ClearsWhereJobControlWouldStopACommandInTheBackground) {
    // What the stand-in writes where it would clear.
    constexpr const char* kCleared = "(the stand-in cleared)";
    struct Case {
        const char* name;
        bool tostop;
        std::string script;  // run where its output is the terminal
    };
    const Case cases[] = {
        {"a clear that writes, under stty tostop", true, std::string("printf '") + kCleared + "'"},
        {"a clear that sets the terminal's modes", false,
         std::string("stty \"$(stty -g)\"; printf '") + kCleared + "'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StandInCommand clear("clear", "[ -t 1 ] || exit 0; " + c.script);
        TerminalOptions options;
        options.path_first = clear.folder();
        if (c.tostop) {
            options.modes_left_by_before = [](termios& modes) { modes.c_lflag |= TOSTOP; };
        }
        PtySession session(options);
        start_playing(session);
        session.pump_frames(3);
        ASSERT_GE(session.frames().size(), 3U);
        EXPECT_EQ(count_of(session.output(), kCleared), count_of(session.output(), kBeginSync));
        EXPECT_EQ(quit_and_answer(session, "q"), 0);
    }
}

// Whether every frame of play came after an erase of the screen, by the
// clear command or by the game itself. The end prints the last frame again
// under the introduction, uncleared.
void expect_every_frame_cleared(const std::string& written) {
    const std::string output = written.substr(0, written.rfind(kLeaveAlternateScreen));
    std::size_t from = 0;
    int frames = 0;
    for (std::size_t end = output.find(kTimerLine); end != std::string::npos;
         end = output.find(kTimerLine, end + 1)) {
        // The frame's first row, the top border, is the last before its end.
        const std::size_t top = output.rfind("|---", output.rfind("|---", end) - 1);
        ASSERT_NE(top, std::string::npos);
        EXPECT_NE(output.substr(from, top - from).find("\x1b[2J"), std::string::npos)
            << "frame " << frames << " drawn uncleared";
        from = end;
        ++frames;
    }
    EXPECT_GE(frames, 3);
}

TEST(TerminalClear, EveryFrameIsClearedHoweverTheClearFailsOnTheTerminal) {
    struct Case {
        const char* name;
        const char* script;  // the clear, which also passes the check at start
    };
    const Case cases[] = {
        {"fails without a word on the terminal", "[ -t 1 ] && exit 1; exit 0"},
        {"works twice, then fails",
         "[ -t 1 ] || exit 0; n=$(cat \"$0.count\" 2>/dev/null || echo 0); "
         "echo $((n + 1)) >\"$0.count\"; [ \"$n\" -ge 2 ] && exit 1; printf '\\033[H\\033[2J'"},
        {"crashes on the terminal", "[ -t 1 ] && kill -SEGV $$; exit 0"},
        {"is killed now and then",
         "[ -t 1 ] && [ $(($$ % 2)) -eq 0 ] && kill -KILL $$; "
         "printf '\\033[H\\033[2J'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StandInCommand clear("clear", c.script);
        TerminalOptions options;
        options.path_first = clear.folder();
        PtySession session(options);
        start_playing(session);
        session.pump_frames(5);
        ASSERT_EQ(quit_and_answer(session, "q"), 0);
        expect_every_frame_cleared(session.output());
    }
}

TEST(TerminalClear, WithAStandardDescriptorClosedTheGamePlaysOnItsTerminal) {
    struct Case {
        const char* name;
        int closed;
    };
    for (const Case& c : {Case{"standard output", 1}, Case{"standard error", 2}}) {
        SCOPED_TRACE(c.name);
        TerminalOptions options;
        options.kind = TerminalKind::Protocol;
        options.closed_descriptors = {c.closed};
        PtySession session(options);
        const termios found = start_playing(session);
        session.pump_frames(3);
        // Shown where the game is played, on play's screen, and every frame
        // cleared by the command, whose output goes there too.
        EXPECT_TRUE(session.on_alternate_screen());
        EXPECT_TRUE(session.flags_in_effect());
        ASSERT_EQ(quit_and_answer(session, "\x1b[113u\x1b[113;1:3u"), 0);
        expect_every_frame_cleared(session.output());
        expect_modes_restored(found, session.modes_left());
        EXPECT_FALSE(session.flags_left());
        EXPECT_FALSE(session.on_alternate_screen());
    }
}

}  // namespace
}  // namespace kirbalush::testing
