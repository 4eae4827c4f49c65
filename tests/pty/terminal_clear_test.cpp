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

}  // namespace
}  // namespace kirbalush::testing
