// The built game in a pseudo-terminal: its two prompts, the key modes each
// terminal gets between them, and what reaches the screen.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "introduction.h"
#include "terminal_helpers.h"
#include "windows/plain_text.h"

namespace kirbalush::testing {
namespace {

const std::string kBorderRow = "|" + std::string(28, '-') + "|";

TEST(TerminalPrompt, ShowsTheIntroductionInTheTerminalsOwnLineMode) {
    // The game as shipped, which takes no seed.
    TerminalOptions options;
    options.seed.reset();
    PtySession session(options);
    ASSERT_TRUE(session.wait_for(kStartPrompt, 10));
    // Only the question whether a program left keyboard flags on comes
    // first, with the cursor saved where it stands; its answer is never
    // echoed.
    const std::string question =
        std::string(kSaveCursor) + std::string(kQueryFlags) + std::string(kRequestAttributes);
    EXPECT_EQ(session.output().rfind(question + introduction_written(), 0), 0U) << session.output();
    EXPECT_NE(session.modes().c_lflag & ICANON, 0U);
    session.send("\x04");  // end of input at the prompt
    const int status = session.wait_exit(5);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(session.output().find(kTimerLine), std::string::npos);
}

TEST(TerminalPrompt, StartsWhenStandardInputWasLeftNonBlocking) {
    TerminalOptions options;
    options.nonblocking_input = true;
    PtySession session(options);
    ASSERT_TRUE(session.wait_for(kStartPrompt, 10));
    session.pump(0.2);
    ASSERT_EQ(session.wait_exit(0), -1) << "the game took nothing to read for the end of input";
    start_playing(session);
    EXPECT_EQ(quit_and_answer(session, "q"), 0);
}

TEST(TerminalPrompt, KeysTypedRightAfterTheFirstEnterAreNotEchoedIntoTheFirstFrame) {
    // A clear slow enough for keys to arrive before the first frame.
    const StandInCommand slow_clear("clear", "[ -t 1 ] && sleep 0.4; exit 0");
    TerminalOptions options;
    options.path_first = slow_clear.folder();
    PtySession session(options);
    ASSERT_TRUE(session.wait_for(kStartPrompt, 10));
    session.send("\r");
    session.pump(0.15);
    session.send("q\x1b[A\x1b[D ");
    session.pump_frames(1);
    const std::vector<Frame> frames = session.frames();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.front().rows.front(), kBorderRow);
    // The q was taken as a key: the game ends after its first frame.
    EXPECT_TRUE(session.wait_for(kEndPrompt, 5));
}

TEST(TerminalPrompt, EachTerminalGetsTheKeyModesItCanKeep) {
    struct Case {
        const char* name;
        TerminalKind kind;
        std::vector<std::string> written_in_order;
        bool pushed;
        std::string quit;
    };
    const std::string probe = std::string(kQueryFlags) + std::string(kRequestAttributes);
    const std::string confirm = std::string(kPushFlags) + probe;
    const Case cases[] = {
        {"the keyboard protocol",
         TerminalKind::Protocol,
         {probe, confirm, std::string(kFocusReportsOn)},
         true,
         "\x1b[113u\x1b[113;1:3u"},
        // Answering the query is not enough: the flags read back decide.
        {"a terminal that takes no flags",
         TerminalKind::PartialProtocol,
         {probe, confirm, std::string(kPopFlags) + std::string(kFocusReportsOn)},
         false,
         "q"},
        {"no protocol", TerminalKind::Legacy, {probe, std::string(kFocusReportsOn)}, false, "q"},
        {"a terminal that answers nothing",
         TerminalKind::Silent,
         {probe, std::string(kFocusReportsOn)},
         false,
         "q"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PtySession session(c.kind);
        start_playing(session);
        std::size_t at = 0;
        for (const std::string& part : c.written_in_order) {
            at = session.output().find(part, at);
            ASSERT_NE(at, std::string::npos) << ::testing::PrintToString(part);
        }
        session.send(c.quit);
        ASSERT_TRUE(session.wait_for(kEndPrompt, 5));
        session.pump(0.1);
        session.send("\r");
        ASSERT_EQ(session.wait_exit(1.0), 0) << "the end prompt did not take the Enter";
        // Every push has its pop, and only release events end with a barrier.
        const std::string& out = session.output();
        EXPECT_EQ(count_of(out, kPopFlags), count_of(out, kPushFlags));
        EXPECT_EQ(count_of(out, kFocusReportsOn), count_of(out, kFocusReportsOff));
        const std::string barrier = std::string(kPopFlags) + std::string(kFocusReportsOff) +
                                    std::string(kRequestAttributes);
        EXPECT_EQ(out.find(barrier) != std::string::npos, c.pushed);
    }
}

TEST(TerminalPrompt, KeysHeldOrTypedInPlayNeverAnswerTheEndPrompt) {
    struct Case {
        const char* name;
        TerminalKind kind;
        std::string enter;
        std::string press;
        std::string repeat;
        std::string release;
    };
    const Case cases[] = {
        {"release events", TerminalKind::Protocol, "\x1b[13u\x1b[13;1:3u", "\x1b[113u",
         "\x1b[113;1:2u", "\x1b[113;1:3u"},
        {"auto-repeat only", TerminalKind::Legacy, "\r", "q", "q", ""},
        {"Russian layout", TerminalKind::Legacy, "\r", "\xd0\xb9", "\xd0\xb9", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PtySession session(c.kind);
        const termios found = start_playing(session);
        session.send(c.enter);
        session.pump(0.3);
        session.send(c.press);
        ASSERT_TRUE(session.wait_for(kEndPrompt, 5));
        for (int i = 0; i < 8; ++i) {
            session.send(c.repeat);
            session.pump(0.04);
        }
        session.send(c.release);
        session.pump(1.2);
        EXPECT_EQ(session.wait_exit(0.1), -1) << "the prompt took an answer from play";
        // The end prompt reads its line in the modes the game found.
        expect_modes_restored(found, session.modes());
        session.send("\r");
        const int status = session.wait_exit(5);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

TEST(TerminalPrompt, AnEnterPressedAfterThePromptShowedAnswersIt) {
    struct Case {
        const char* name;
        TerminalKind kind;
        std::string q_down;
        std::string enter;
        std::string q_up;
    };
    const Case cases[] = {
        // Q still held while Enter goes down and up: the release comes last.
        {"release events, Q still held", TerminalKind::Protocol, "\x1b[113u",
         "\x1b[13u\x1b[13;1:3u", "\x1b[113;1:3u"},
        {"auto-repeated q's, then Enter", TerminalKind::Legacy, "q", "ab\r", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PtySession session(c.kind);
        start_playing(session);
        session.send(c.q_down);
        ASSERT_TRUE(session.wait_for(kEndPrompt, 5));
        for (int i = 0; i < 5; ++i) {
            session.send(c.kind == TerminalKind::Protocol ? "\x1b[113;1:2u" : "q");
            session.pump(0.04);
        }
        session.send(c.enter);
        session.pump(0.1);
        session.send(c.q_up);
        const int status = session.wait_exit(1.0);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

// Typed at the end prompt while the game still drops the repeats of the Q
// that ended play: every other key is the line's, echoed as the line
// discipline echoes it, whenever it comes.
TEST(TerminalPrompt, WhatIsTypedAtTheEndPromptShowsAndOnlyTheHeldKeysRepeatsAreDropped) {
    struct Case {
        const char* name;
        TerminalKind kind;
        std::string q_down;
        double typed_after;  // the end prompt's showing
    };
    const Case cases[] = {
        {"auto-repeat, right away", TerminalKind::Legacy, "q", 0.1},
        {"auto-repeat, half a second later", TerminalKind::Legacy, "q", 0.5},
        // Popped: the held Q's repeats come as plain text.
        {"release events, Q held", TerminalKind::Protocol, "\x1b[113u", 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PtySession session(c.kind);
        start_playing(session);
        session.send(c.q_down);
        ASSERT_TRUE(session.wait_for(kEndPrompt, 5));
        ASSERT_TRUE(session.wait_for("Нажмите Enter для выхода.", 5));
        const std::size_t prompt_end = session.output().size();
        for (double waited = 0; waited < c.typed_after; waited += 0.04) {
            session.send("q");
            session.pump(0.04);
        }
        session.send("xyz");
        session.pump(0.3);
        session.send("\x7f!\r");
        EXPECT_EQ(session.wait_exit(5), 0);
        const std::string shown = without_escape_sequences(session.output().substr(prompt_end));
        EXPECT_EQ(shown, "xyz\b \b!\n") << ::testing::PrintToString(
            session.output().substr(prompt_end > 200 ? prompt_end - 200 : 0));
    }
}

TEST(TerminalPrompt, TextPastedUnderTheKeyboardProtocolIsTappedAndHoldsNoKey) {
    PtySession session(TerminalKind::Protocol);
    start_playing(session);
    ASSERT_TRUE(session.flags_in_effect());
    // A paste, like an input method's text, comes as plain text whatever
    // flags are on, with no release after it.
    session.send("hello world");
    // The cool-down since the start runs out within 5 s: a Space the paste
    // left held would lay a trap then, and the timer would count from 4
    // again.
    session.pump(6);
    const auto shown = timers_shown(session);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().second, 0);
    int lowest = 5;
    for (const auto& [at, seconds] : shown) {
        EXPECT_LE(seconds, lowest) << "a trap was laid at " << at;
        lowest = std::min(lowest, seconds);
    }
    session.tap(TestKey::Q);
    ASSERT_TRUE(session.wait_for(kEndPrompt, 5));
    session.pump(0.1);
    session.tap(TestKey::Enter);
    // Nothing held keeps the end prompt from its line.
    EXPECT_EQ(session.wait_exit(0.5), 0);
}

TEST(TerminalPrompt, AnEndOfInputAtEitherPromptEndsTheGameAtOnceOnALineOfItsOwn) {
    struct Case {
        const char* name;
        TerminalKind kind;
        bool at_the_end;
    };
    const Case cases[] = {
        {"the first prompt", TerminalKind::Legacy, false},
        {"the end prompt, right after Q, with auto-repeat", TerminalKind::Legacy, true},
        {"the end prompt, right after Q, with release events", TerminalKind::Protocol, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PtySession session(c.kind);
        const std::string_view prompt = c.at_the_end ? kEndPrompt : kStartPrompt;
        if (c.at_the_end) {
            start_playing(session);
            session.tap(TestKey::Q);
        }
        ASSERT_TRUE(session.wait_for(prompt, 10));
        const double shown = PtySession::now();
        session.tap(TestKey::CtrlD);
        const int status = session.wait_exit(2);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 1);
        // Counted when typed, not after the keys of play fell silent.
        EXPECT_LT(PtySession::now() - shown, 0.6);
        // The shell's next output begins a line of its own.
        const std::string& out = session.output();
        const std::string after = without_escape_sequences(out.substr(out.rfind(prompt)));
        EXPECT_EQ(after.back(), '\n') << ::testing::PrintToString(after);
    }
}

TEST(TerminalPrompt, ClearsWithTheCommandThatKeepsTheScrollback) {
    struct Case {
        const char* name;
        const char* script;
        std::string shown;
    };
    const Case cases[] = {
        {"a clear that knows -x", "echo \"[clear $*]\"", "[clear -x]"},
        {"an older clear", "[ \"$1\" = -x ] && exit 1; echo \"[clear $*]\"", "[clear ]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StandInCommand clear("clear", c.script);
        TerminalOptions options;
        options.path_first = clear.folder();
        PtySession session(options);
        start_playing(session);
        session.send("q");
        ASSERT_TRUE(session.wait_for(kEndPrompt, 5));
        // Every clear on the terminal is a frame's: asking the command about
        // -x wrote nothing there.
        const std::string& out = session.output();
        const int frames = count_of(out, kBeginSync);
        EXPECT_GE(frames, 1);
        EXPECT_EQ(count_of(out, "[clear"), frames) << out;
        EXPECT_EQ(count_of(out, std::string(kBeginSync) + c.shown + "\n"), frames);
    }
}

TEST(TerminalPrompt, RefusesToStartWithoutATerminal) {
    int error_pipe[2];
    ASSERT_EQ(::pipe(error_pipe), 0);
    int output_pipe[2];
    ASSERT_EQ(::pipe(output_pipe), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int null_input = ::open("/dev/null", O_RDONLY);
        ::dup2(null_input, STDIN_FILENO);
        ::dup2(output_pipe[1], STDOUT_FILENO);
        ::dup2(error_pipe[1], STDERR_FILENO);
        ::execl(KIRBALUSH_BINARY, KIRBALUSH_BINARY, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(error_pipe[1]);
    ::close(output_pipe[1]);
    const auto read_all = [](int fd) {
        std::string text;
        char buffer[512];
        for (ssize_t got = 0; (got = ::read(fd, buffer, sizeof buffer)) > 0;) {
            text.append(buffer, static_cast<std::size_t>(got));
        }
        ::close(fd);
        return text;
    };
    const std::string errors = read_all(error_pipe[0]);
    const std::string output = read_all(output_pipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_EQ(output, "");
    EXPECT_NE(errors.find("не является терминалом"), std::string::npos);
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1);
}

}  // namespace
}  // namespace kirbalush::testing
