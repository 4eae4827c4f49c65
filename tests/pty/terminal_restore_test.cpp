// The built game in a pseudo-terminal: every way out, and every stop, gives
// the terminal back as it was found.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "terminal_helpers.h"

namespace kirbalush::testing {
namespace {

std::string restore_bytes(TerminalKind kind) {
    std::string restore(kEndSync);
    if (kind == TerminalKind::Protocol) {
        restore += kPopFlags;
    }
    restore += kFocusReportsOff;
    restore += kShowCursor;
    restore += kLeaveAlternateScreen;
    restore += kReset;
    if (kind == TerminalKind::Protocol) {
        // The barrier behind the pop.
        restore += kRequestAttributes;
    }
    return restore;
}

bool ends_with(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(TerminalRestore, EveryInterruptionGivesTheTerminalBack) {
    struct Case {
        const char* name;
        TerminalKind kind;
        std::optional<std::string> key;
        int signal_number;
    };
    const Case cases[] = {
        {"Ctrl+C as a protocol key", TerminalKind::Protocol, "\x1b[99;5u", SIGINT},
        {"Ctrl+C through the line discipline", TerminalKind::Legacy, "\x03", SIGINT},
        {"SIGTERM", TerminalKind::Protocol, std::nullopt, SIGTERM},
        {"SIGHUP", TerminalKind::Protocol, std::nullopt, SIGHUP},
        {"SIGQUIT", TerminalKind::Legacy, std::nullopt, SIGQUIT},
        {"SIGUSR1", TerminalKind::Legacy, std::nullopt, SIGUSR1},
        {"a crash", TerminalKind::Protocol, std::nullopt, SIGSEGV},
        {"an abort", TerminalKind::Legacy, std::nullopt, SIGABRT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PtySession session(c.kind);
        const termios found = start_playing(session);
        session.pump(0.2);
        if (c.key) {
            session.send(*c.key);
        } else {
            session.signal(c.signal_number);
        }
        expect_ended_by(session, c.signal_number, 5);
        expect_modes_restored(found, session.modes_left());
        EXPECT_TRUE(ends_with(session.output(), restore_bytes(c.kind)));
        EXPECT_FALSE(session.end_prompt_shown());
    }
}

TEST(TerminalRestore, AReaderOfTheOutputThatDiesTakesNothingOfTheTerminalWithIt) {
    struct Case {
        const char* name;
        bool interrupted;  // Ctrl+C, which ends `tee` too; else the reader goes alone
        int signal_number;
    };
    const Case cases[] = {
        {"like head -c: the reader goes", false, SIGPIPE},
        {"like tee: Ctrl+C ends the reader too", true, SIGINT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalOptions options;
        options.kind = TerminalKind::Protocol;
        options.output_to_pipe = true;
        PtySession session(options);
        const termios found = session.modes();
        ASSERT_TRUE(session.wait_for_piped(kStartPrompt, 10));
        session.tap(TestKey::Enter);
        // Frames go into the pipe until its reader has gone.
        ASSERT_TRUE(session.wait_for_piped(kTimerLine, 5));
        ASSERT_TRUE(session.wait_for(kFocusReportsOn, 5));
        EXPECT_TRUE(session.flags_in_effect());
        if (c.interrupted) {
            session.tap(TestKey::CtrlC);
        }
        session.close_pipe();
        expect_ended_by(session, c.signal_number, 5);
        expect_modes_restored(found, session.modes_left());
        // Everything switched on went straight to the terminal, and came
        // off it the same way.
        EXPECT_FALSE(session.flags_left());
        EXPECT_FALSE(session.terminal().focus_reports());
        EXPECT_FALSE(session.terminal().on_alternate_screen());
        EXPECT_FALSE(session.terminal().cursor_hidden());
        EXPECT_FALSE(session.terminal().synchronized_update_open());
        for (const std::string_view switch_on :
             {kPushFlags, kFocusReportsOn, kEnterAlternateScreen, kHideCursor, kBeginSync}) {
            EXPECT_EQ(session.piped().find(switch_on), std::string::npos)
                << ::testing::PrintToString(std::string(switch_on)) << " went through the pipe";
        }
    }
}

TEST(TerminalRestore, ASignalSentToTheGameWhileTheClearCommandRunsEndsIt) {
    // Only a clear of the terminal is slow; asking it about -x is not.
    const StandInCommand slow_clear("clear", "[ -t 1 ] && exec sleep 3; exit 0");
    struct Case {
        const char* name;
        std::string key;  // through the line discipline, to the whole job
        int signal_number;
    };
    const Case cases[] = {
        {"Ctrl+C", "\x03", SIGINT},
        {"SIGINT to the game alone", "", SIGINT},
        {"SIGQUIT to the game alone", "", SIGQUIT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalOptions options;
        options.path_first = slow_clear.folder();
        PtySession session(options);
        ASSERT_TRUE(session.wait_for(kStartPrompt, 10));
        const termios found = session.modes();
        session.send("\r");
        ASSERT_TRUE(session.wait_for(kBeginSync, 5));
        session.pump(0.3);
        if (c.key.empty()) {
            session.signal(c.signal_number);
        } else {
            session.send(c.key);
        }
        // Well before the clear would have ended by itself.
        expect_ended_by(session, c.signal_number, 1.5);
        expect_modes_restored(found, session.modes_left());
    }
}

TEST(TerminalRestore, KeysTypedJustBeforeTheEndAreNotLeftForTheShell) {
    // Keys typed while a frame's clear runs, just before the game is ended:
    // none of them may reach the shell.
    const StandInCommand slow_clear("clear", "[ -t 1 ] && exec sleep 3; exit 0");
    struct Case {
        const char* name;
        std::string key;  // through the line discipline; none: a signal to the game
        int signal_number;
    };
    const Case cases[] = {
        {"Ctrl+C", "\x03", SIGINT},
        {"SIGTERM", "", SIGTERM},
        {"SIGHUP", "", SIGHUP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalOptions options;
        options.path_first = slow_clear.folder();
        options.read_leftover = true;
        PtySession session(options);
        ASSERT_TRUE(session.wait_for(kStartPrompt, 10));
        session.send("\r");
        ASSERT_TRUE(session.wait_for(kBeginSync, 5));
        session.pump(0.2);
        session.send("ls\r");
        session.pump(0.1);
        if (c.key.empty()) {
            session.signal(c.signal_number);
        } else {
            session.send(c.key);
        }
        expect_ended_by(session, c.signal_number, 1.5);
        expect_nothing_left_for_the_shell(session);
    }
}

TEST(TerminalRestore, KeysTypedWhileTheOutputIsStalledAreNotLeftForTheShell) {
#ifndef F_SETPIPE_SZ
    GTEST_SKIP() << "this system cannot make a pipe small enough to fill at once";
#endif
    // A connection that stops taking output blocks the game in a write, where
    // it reads no keys: what is typed then is still unread when a signal ends
    // the game, and only the restore can keep it from the shell.
    TerminalOptions options;
    options.output_to_pipe = true;
    options.output_pipe_capacity = 4096;
    options.read_leftover = true;
    PtySession session(options);
    for (int i = 0; i < 100 && session.piped().find(kStartPrompt) == std::string::npos; ++i) {
        session.pump(0.05);
    }
    session.send("\r");
    for (int i = 0; i < 100 && session.frames().empty(); ++i) {
        session.pump(0.05);
    }
    ASSERT_FALSE(session.frames().empty());
    // Nothing reads the pipe now: a few frames fill it.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    session.send("ls\r");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    session.signal(SIGTERM);
    expect_ended_by(session, SIGTERM, 5);
    expect_nothing_left_for_the_shell(session);
}

TEST(TerminalRestore, ALateAnswerIsDroppedBeforeTheShellGetsTheTerminal) {
    struct Case {
        const char* name;
        double reply_delay;
        double interrupt_after;  // seconds after the probe went out
    };
    const Case cases[] = {
        {"Ctrl+C while the probe is out", 0.5, 0.15},
        // Answered at 0.6 s, the flags are pushed and asked again then, and
        // that answer comes at 1.2 s: later than the probe's own second.
        {"Ctrl+C while the flags are being confirmed", 0.6, 0.8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalOptions options;
        options.kind = TerminalKind::Protocol;
        options.reply_delay = c.reply_delay;
        options.read_leftover = true;
        PtySession session(options);
        ASSERT_TRUE(session.wait_for(kStartPrompt, 10));
        const termios found = session.modes();
        session.send("\r");
        ASSERT_TRUE(session.wait_for(kQueryFlags, 5));
        session.pump(c.interrupt_after);
        session.send("\x03");
        expect_ended_by(session, SIGINT, 5);
        expect_modes_restored(found, session.modes_left());
        expect_nothing_left_for_the_shell(session);
    }
}

// The line discipline flushes the output queue when it sends the signal of
// a key, unless NOFLSH is set, and it may do so after the game's handler has
// written what gives the terminal back. A terminal that is not reading (a
// stalled link) still has all of it in the queue then.
TEST(TerminalRestore, TheRestoreReachesTheTerminalWhateverTheLineDisciplineFlushes) {
    struct Case {
        const char* name;
        TestKey key;
        int signal_number;
    };
    const Case cases[] = {
        {"Ctrl+C", TestKey::CtrlC, SIGINT},
        {"Ctrl+\\", TestKey::CtrlBackslash, SIGQUIT},
        {"Ctrl+Z", TestKey::CtrlZ, SIGTSTP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PtySession session(TerminalKind::Legacy);
        const termios found = start_playing(session);
        session.pump(0.3);
        session.stop_reading_for(2);
        session.pump(0.5);
        const bool flushes = (session.modes().c_lflag & NOFLSH) == 0;
        session.tap(c.key);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (flushes) {
            session.flush_unread_output();
        }
        if (c.signal_number == SIGTSTP) {
            ASSERT_EQ(session.wait_stopped(5), SIGTSTP);
        } else {
            expect_ended_by(session, c.signal_number, 5);
        }
        expect_modes_restored(found, session.modes_left());
        session.pump(2);
        EXPECT_FALSE(session.terminal().focus_reports());
        EXPECT_FALSE(session.terminal().on_alternate_screen());
        EXPECT_FALSE(session.terminal().cursor_hidden());
        EXPECT_FALSE(session.terminal().synchronized_update_open());
        if (c.signal_number == SIGTSTP) {
            session.job(Job::Kill);
            EXPECT_NE(session.wait_exit(5), -1);
        }
    }
}

TEST(TerminalRestore, SuspendGivesTheTerminalBackAndResumeSetsTheKeyModesAgain) {
    struct Case {
        const char* name;
        TerminalKind kind;
        std::optional<std::string> suspend_key;  // none: a SIGSTOP from outside
        std::string entered;
    };
    const Case cases[] = {
        {"Ctrl+Z as a protocol key", TerminalKind::Protocol, "\x1b[122;5u",
         std::string(kPushFlags)},
        {"Ctrl+Z through the line discipline", TerminalKind::Legacy, "\x1a",
         std::string(kFocusReportsOn)},
        // The flags were never popped, so they are set again, not pushed.
        {"stopped and continued from outside", TerminalKind::Protocol, std::nullopt,
         std::string(kSetFlags)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PtySession session(c.kind);
        const termios found = start_playing(session);
        session.pump(0.2);
        if (c.suspend_key) {
            session.send(*c.suspend_key);
        } else {
            session.signal(SIGSTOP);
        }
        ASSERT_NE(session.wait_stopped(5), 0);
        if (c.suspend_key) {
            expect_modes_restored(found, session.modes_left());
        }
        const std::size_t before_resume = session.output().size();
        session.job(Job::Foreground);
        ASSERT_TRUE(session.wait_for(c.entered, 5, before_resume));
        session.pump_frames(2);
        EXPECT_EQ(session.modes().c_lflag & (ICANON | ECHO), 0U);
        // A tap of Q: with release events its release comes too.
        ASSERT_EQ(quit_and_answer(
                      session, c.kind == TerminalKind::Protocol ? "\x1b[113u\x1b[113;1:3u" : "q"),
                  0);
        // Every push of the keyboard flags has its pop.
        EXPECT_EQ(count_of(session.output(), kPushFlags), count_of(session.output(), kPopFlags));
        expect_modes_restored(found, session.modes_left());
    }
}

TEST(TerminalRestore, ASecondStopGivesTheTerminalBackExactlyAsTheFirst) {
    struct Case {
        const char* name;
        TerminalKind kind;
        std::string suspend_key;
        std::string quit_key;
    };
    const Case cases[] = {
        {"Ctrl+Z as a protocol key", TerminalKind::Protocol, "\x1b[122;5u",
         "\x1b[113u\x1b[113;1:3u"},
        {"Ctrl+Z through the line discipline", TerminalKind::Legacy, "\x1a", "q"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PtySession session(c.kind);
        const termios found = start_playing(session);
        for (int stop = 1; stop <= 2; ++stop) {
            SCOPED_TRACE(::testing::Message() << "stop " << stop);
            session.pump_frames(2);
            session.send(c.suspend_key);
            ASSERT_EQ(session.wait_stopped(5), SIGTSTP);
            expect_modes_restored(found, session.modes_left());
            EXPECT_TRUE(ends_with(session.output(), restore_bytes(c.kind)));
            const std::size_t stopped_at = session.output().size();
            session.job(Job::Foreground);
            ASSERT_TRUE(session.wait_for(kFocusReportsOn, 5, stopped_at));
        }
        session.pump_frames(2);
        EXPECT_EQ(quit_and_answer(session, c.quit_key), 0);
        expect_modes_restored(found, session.modes_left());
    }
}

TEST(TerminalRestore, AGameContinuedInTheBackgroundDrawsNothingAndStopsAgain) {
    PtySession session(TerminalKind::Protocol);
    start_playing(session);
    session.send("\x1b[122;5u");
    ASSERT_EQ(session.wait_stopped(5), SIGTSTP);
    const std::size_t frames_before = session.frames().size();
    const std::size_t output_before = session.output().size();

    session.job(Job::Background);
    EXPECT_EQ(session.wait_stopped(5), SIGTTOU);
    session.pump(0.5);
    EXPECT_EQ(session.frames().size(), frames_before);
    EXPECT_EQ(session.output().size(), output_before) << session.output().substr(output_before);

    session.job(Job::Foreground);
    ASSERT_TRUE(session.wait_for(kPushFlags, 5, output_before));
    session.pump_frames(2);
    EXPECT_GT(session.frames().size(), frames_before);
    EXPECT_EQ(quit_and_answer(session, "\x1b[113u\x1b[113;1:3u"), 0);
}

TEST(TerminalRestore, AClearCutShortByCtrlZNeverFinishesOnTheShellsScreen) {
    // Ctrl+Z through the tty stops the whole job, the clear with it; `bg`
    // would let a clear that survived the stop finish from the background.
    const StandInCommand slow_clear("clear",
                                    "[ -t 1 ] && { sleep 0.6; echo '[late clear]'; }; exit 0");
    TerminalOptions options;
    options.path_first = slow_clear.folder();
    PtySession session(options);
    ASSERT_TRUE(session.wait_for(kStartPrompt, 10));
    session.send("\r");
    ASSERT_TRUE(session.wait_for(kBeginSync, 5));
    session.pump(0.1);
    session.send("\x1a");
    ASSERT_EQ(session.wait_stopped(5), SIGTSTP);
    const std::size_t stopped_at = session.output().size();

    session.job(Job::Background);
    EXPECT_EQ(session.wait_stopped(5), SIGTTOU);
    session.pump(1.0);
    EXPECT_EQ(session.output().substr(stopped_at), "");

    // Back in the foreground the frame gets a clear of its own.
    session.job(Job::Foreground);
    session.pump_frames(1);
    const std::string after = session.output().substr(stopped_at);
    EXPECT_NE(after.find(std::string(kBeginSync) + "[late clear]\n"), std::string::npos) << after;
    EXPECT_EQ(quit_and_answer(session, "q"), 0);
}

TEST(TerminalRestore, KillingASuspendedGameEndsItAtOnceWithoutTouchingTheTerminal) {
    PtySession session(TerminalKind::Protocol);
    const termios found = start_playing(session);
    session.send("\x1b[122;5u");
    ASSERT_EQ(session.wait_stopped(5), SIGTSTP);
    const std::size_t output_before = session.output().size();

    session.job(Job::Kill);
    expect_ended_by(session, SIGTERM, 5);
    EXPECT_EQ(session.output().substr(output_before), "");
    EXPECT_EQ(count_of(session.output(), kPushFlags), 1);
    EXPECT_EQ(count_of(session.output(), kPopFlags), 1);
    expect_modes_restored(found, session.modes_left());
}

}  // namespace
}  // namespace kirbalush::testing
