// The built game in a pseudo-terminal as part of a bigger job: started from a
// script or at the head of a pipeline. The keys that signal a job do so
// whether they come through the line discipline or as keys of the keyboard
// protocol, and they are the keys the player set with stty.
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <string>

#include "terminal_helpers.h"

namespace kirbalush::testing {
namespace {

TEST(TerminalJobs, InterruptQuitAndSuspendReachTheWholeJobAsTheLineDisciplineSendsThem) {
    struct Case {
        const char* name;
        TerminalKind kind;
        Launch launch;
        TestKey key;
        int signal_number;
    };
    const Case cases[] = {
        {"a script, Ctrl+C as a protocol key", TerminalKind::Protocol, Launch::Script,
         TestKey::CtrlC, SIGINT},
        {"a script, Ctrl+C through the line discipline", TerminalKind::Legacy, Launch::Script,
         TestKey::CtrlC, SIGINT},
        {"a pipeline, Ctrl+C as a protocol key", TerminalKind::Protocol, Launch::Pipeline,
         TestKey::CtrlC, SIGINT},
        {"a script, Ctrl+Z as a protocol key", TerminalKind::Protocol, Launch::Script,
         TestKey::CtrlZ, SIGTSTP},
        {"a pipeline, Ctrl+Z as a protocol key", TerminalKind::Protocol, Launch::Pipeline,
         TestKey::CtrlZ, SIGTSTP},
        {"alone, Ctrl+\\ as a protocol key", TerminalKind::Protocol, Launch::Alone,
         TestKey::CtrlBackslash, SIGQUIT},
        {"a script, Ctrl+\\ as a protocol key", TerminalKind::Protocol, Launch::Script,
         TestKey::CtrlBackslash, SIGQUIT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalOptions options;
        options.kind = c.kind;
        options.launch = c.launch;
        PtySession session(options);
        const termios found = start_playing(session);
        session.pump_frames(2);
        ASSERT_EQ(session.flags_in_effect(), c.kind == TerminalKind::Protocol);
        session.tap(c.key);
        if (c.signal_number == SIGTSTP) {
            // The whole job stops, so the shell takes the terminal back.
            ASSERT_EQ(session.wait_stopped(2), SIGTSTP);
            expect_modes_restored(found, session.modes_left());
            EXPECT_FALSE(session.flags_left());
            session.job(Job::Foreground);
            session.pump_frames(2);
            session.tap(TestKey::Q);
            ASSERT_TRUE(session.wait_for(kEndPrompt, 5));
            session.pump(0.1);
            session.tap(TestKey::Enter);
            const int status = session.wait_exit(5);
            ASSERT_TRUE(WIFEXITED(status)) << status;
            EXPECT_EQ(WEXITSTATUS(status), 0);
        } else {
            // The job ends by the signal, not the game alone: the script
            // goes no further, the rest of the pipeline ends with it.
            expect_ended_by(session, c.signal_number, 2);
            // Where the game sends the signal, it gives the terminal back
            // first; where the line discipline sends it to every process
            // at once, the shell may see the rest of the job end first.
            if (c.kind == TerminalKind::Protocol || c.launch == Launch::Alone) {
                expect_modes_restored(found, session.modes_left());
            }
            session.pump(0.2);
            EXPECT_FALSE(session.flags_left());
            EXPECT_EQ(session.output().find("after"), std::string::npos);
        }
    }
}

TEST(TerminalJobs, TheKeysAreTheOnesThePlayerSetWithStty) {
    struct Case {
        const char* name;
        TerminalKind kind;
    };
    for (const Case c : {Case{"as protocol keys", TerminalKind::Protocol},
                         Case{"through the line discipline", TerminalKind::Legacy}}) {
        SCOPED_TRACE(c.name);
        TerminalOptions options;
        options.kind = c.kind;
        // stty intr ^X
        options.modes_left_by_before = [](termios& modes) { modes.c_cc[VINTR] = 0x18; };
        PtySession session(options);
        start_playing(session);
        session.pump_frames(2);
        session.tap(TestKey::CtrlC);
        session.pump_frames(3);
        ASSERT_EQ(session.wait_exit(0), -1) << "Ctrl+C interrupts no more";
        session.tap(TestKey::CtrlX);
        expect_ended_by(session, SIGINT, 2);
        expect_same_modes(session.modes_given(), session.modes_left());
    }
}

TEST(TerminalJobs, AKeyWhoseSignalTheGameIgnoresLeavesItPlaying) {
    // Started from a background job of a shell without job control, the
    // game ignores Ctrl+\, as it would through the line discipline.
    TerminalOptions options;
    options.kind = TerminalKind::Protocol;
    options.ignored_signals = {SIGQUIT};
    PtySession session(options);
    start_playing(session);
    session.pump_frames(2);
    session.tap(TestKey::CtrlBackslash);
    const std::size_t before = session.frames().size();
    session.pump_frames(3);
    EXPECT_GE(session.frames().size(), before + 3);
    // Still in play's modes, with play's flags.
    EXPECT_TRUE(session.flags_in_effect());
    EXPECT_TRUE(session.on_alternate_screen());
    EXPECT_EQ(session.modes().c_lflag & (ICANON | ECHO), 0U);
    EXPECT_EQ(quit_and_answer(session, session.terminal().key(TestKey::Q)), 0);
}

}  // namespace
}  // namespace kirbalush::testing
