// The built game in a pseudo-terminal that is not as a player's shell
// usually leaves it: left in odd modes or with the keyboard flags pushed by a
// previous program, a game started in the background, a terminal that is not
// the game's controlling terminal, and one that acts on what it is sent late.
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "terminal_helpers.h"
#include "windows/plain_text.h"

namespace kirbalush::testing {
namespace {

// What `stty raw` changes.
void stty_raw(termios& modes) {
    modes.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | IGNPAR | PARMRK | INPCK | ISTRIP |
                                            INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | IMAXBEL);
    modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ISIG);
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
}

TEST(TerminalModes, BothPromptsTakeEnterInWhateverModesThePlayerStartsFrom) {
    struct Case {
        const char* name;
        void (*left)(termios&);
        int flags_left_pushed;
    };
    const Case cases[] = {
        {"stty -icrnl", [](termios& modes) { modes.c_iflag &= ~static_cast<tcflag_t>(ICRNL); }, 0},
        {"stty raw", stty_raw, 0},
        {"stty -icanon min 0 time 5",
         [](termios& modes) {
             modes.c_lflag &= ~static_cast<tcflag_t>(ICANON);
             modes.c_cc[VMIN] = 0;
             modes.c_cc[VTIME] = 5;
         },
         0},
        {"stty igncr", [](termios& modes) { modes.c_iflag |= IGNCR; }, 0},
        // Under them, Enter would come as a key, its press and release.
        {"keyboard flags left pushed", nullptr, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalOptions options;
        options.kind = c.flags_left_pushed != 0 ? TerminalKind::Protocol : TerminalKind::Legacy;
        options.modes_left_by_before = c.left;
        options.flags_left_pushed = c.flags_left_pushed;
        PtySession session(options);
        const std::vector<int> flags_found = session.flags_stack();
        ASSERT_TRUE(session.wait_for(kStartPrompt, 10));
        // Longer than the half second a read may wait there.
        session.pump(0.7);
        ASSERT_EQ(session.wait_exit(0), -1) << "a read that waited in vain ended the game";
        // A line the player can edit, and see.
        EXPECT_EQ(session.modes().c_lflag & (ICANON | ECHO), static_cast<tcflag_t>(ICANON | ECHO));
        session.tap(TestKey::Enter);
        ASSERT_TRUE(session.wait_for(kTimerLine, 5)) << "the first prompt took no Enter";
        // Frames are lines that each begin at the left edge.
        EXPECT_EQ(session.modes().c_oflag & (OPOST | ONLCR), static_cast<tcflag_t>(OPOST | ONLCR));
        session.tap(TestKey::Q);
        ASSERT_TRUE(session.wait_for(kEndPrompt, 5));
        session.pump(0.1);
        session.tap(TestKey::Enter);
        const int status = session.wait_exit(5);
        ASSERT_TRUE(WIFEXITED(status)) << "the end prompt took no Enter";
        EXPECT_EQ(WEXITSTATUS(status), 0);
        // Each prompt shows the Enter as a line feed, and nothing else.
        const std::string& out = session.output();
        const std::size_t start = out.find(kReset, out.find(kStartPrompt)) + kReset.size();
        EXPECT_EQ(out.substr(start, 2), "\n\x1b");
        const std::size_t end = out.find(kReset, out.rfind(kEndPrompt)) + kReset.size();
        EXPECT_EQ(without_escape_sequences(out.substr(end)), "\n");
        EXPECT_EQ(out.find("^["), std::string::npos);
        expect_same_modes(session.modes_given(), session.modes_left());
        EXPECT_EQ(session.flags_stack(), flags_found);
    }
}

TEST(TerminalModes, AGameStartedInTheBackgroundTouchesTheTerminalOnlyOnceInTheForeground) {
    TerminalOptions options;
    options.start_in_background = true;
    PtySession session(options);
    EXPECT_EQ(session.wait_stopped(5), SIGTTOU);
    // Continued in the background, it stops again.
    session.job(Job::Background);
    EXPECT_EQ(session.wait_stopped(5), SIGTTOU);
    session.pump(0.3);
    EXPECT_EQ(session.output(), "") << "written over the shell's line";

    // The shell gives the terminal its own modes back before the game gets it.
    session.job(Job::Foreground);
    start_playing(session);
    EXPECT_EQ(quit_and_answer(session, "q"), 0);
    expect_same_modes(session.modes_given(), session.modes_left());
}

TEST(TerminalModes, APromptStoppedAndBroughtBackReadsItsLineInTheGamesModeAgain) {
    TerminalOptions options;
    // The modes the stop gives back would not end a line at Enter.
    options.modes_left_by_before = [](termios& modes) {
        modes.c_iflag &= ~static_cast<tcflag_t>(ICRNL);
    };
    PtySession session(options);
    ASSERT_TRUE(session.wait_for(kStartPrompt, 10));
    session.send("\x1a");
    ASSERT_EQ(session.wait_stopped(5), SIGTSTP);
    expect_same_modes(session.modes_given(), session.modes_left());
    session.job(Job::Foreground);
    session.pump(0.3);
    session.send("\r");
    EXPECT_TRUE(session.wait_for(kTimerLine, 5)) << "the first prompt took no Enter";
    EXPECT_EQ(quit_and_answer(session, "q"), 0);
    expect_same_modes(session.modes_given(), session.modes_left());
}

TEST(TerminalModes, CtrlCEndsAGameWhoseTerminalIsNotItsControllingTerminal) {
    struct Case {
        const char* name;
        TerminalKind kind;
        bool at_first_prompt;
        std::string key;
    };
    const Case cases[] = {
        {"Ctrl+C at the first prompt", TerminalKind::Legacy, true, "\x03"},
        {"Ctrl+C in play", TerminalKind::Legacy, false, "\x03"},
        {"the keyboard protocol's Ctrl+C in play", TerminalKind::Protocol, false, "\x1b[99;5u"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalOptions options;
        options.kind = c.kind;
        options.new_session = true;
        PtySession session(options);
        if (c.at_first_prompt) {
            ASSERT_TRUE(session.wait_for(kStartPrompt, 10));
        } else {
            start_playing(session);
        }
        session.pump(0.2);
        session.send(c.key);
        expect_ended_by(session, SIGINT, 5);
        expect_same_modes(session.modes_given(), session.modes_left());
    }
}

TEST(TerminalModes, WhatATerminalSentBeforeItTookThePopNeverReachesTheShell) {
    struct Case {
        const char* name;
        std::string press;
        std::string release;
        bool stops;
    };
    const Case cases[] = {
        {"Ctrl+C", "\x1b[99;5u", "\x1b[99;5:3u", false},
        {"Ctrl+Z", "\x1b[122;5u", "\x1b[122;5:3u", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalOptions options;
        options.kind = TerminalKind::Protocol;
        // A terminal that acts on what it is sent 75 ms late.
        options.reply_delay = 0.075;
        options.read_leftover = true;
        PtySession session(options);
        const termios found = start_playing(session);
        session.pump(0.2);
        const std::size_t before = session.output().size();
        session.send(c.press);
        ASSERT_TRUE(session.wait_for(kPopFlags, 5, before));
        // The key comes up before the terminal has taken the pop: its
        // release is still reported as a key.
        session.send(c.release);
        if (c.stops) {
            ASSERT_EQ(session.wait_stopped(5), SIGTSTP);
        } else {
            expect_ended_by(session, SIGINT, 5);
        }
        expect_modes_restored(found, session.modes_left());
        expect_nothing_left_for_the_shell(session);
        if (c.stops) {
            session.job(Job::Foreground);
            EXPECT_EQ(quit_and_answer(session, "\x1b[113u\x1b[113;1:3u"), 0);
        }
    }
}

}  // namespace
}  // namespace kirbalush::testing
