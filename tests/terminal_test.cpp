// The built game in a pseudo-terminal: keys, exits and the terminal given back.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

#include "pty_session.h"

namespace kirbalush::testing {
namespace {

// Plays the built game through a pseudo-terminal, sending the bytes a terminal would send and
// judging the game by its output, terminal modes and exit status. Most tests bring a session into
// play first, then send keys or signals and look at the frames drawn since or at how the process
// ended. Modes recorded at the start prompt are the reference for checking that the terminal was
// given back. Movement is counted in drawn frames, because the length of a tick varies with the
// machine.
constexpr std::string_view kStartPrompt = "Нажмите Enter, чтобы начать игру...";
constexpr std::string_view kEndPrompt = "Игра окончена!";
constexpr std::string_view kTimerLine = "Таймер ловушки";

// The last byte of an arrow key's escape sequence and the step it should cause. Rows count
// downwards, so up is dy = -1.
struct Arrow {
    char final_byte;
    int dx;
    int dy;
};
constexpr Arrow kArrows[] = {{'A', 0, -1}, {'B', 0, 1}, {'C', 1, 0}, {'D', -1, 0}};

// Starts a game and waits until play has begun and the key modes are on.
// Returns the terminal modes as they were before the game changed them.
termios start_playing(PtySession& session, TerminalKind kind) {
    EXPECT_TRUE(session.wait_for(kStartPrompt, 10));
    // Taken before Enter is sent, since the game changes the modes once play begins; read later,
    // they would be no reference for a restore.
    const termios found = session.modes();
    session.send("\r");
    EXPECT_TRUE(session.wait_for(kTimerLine, 5));
    // The last thing waited for, so that keys sent by the caller meet the key modes already on: a
    // push of keyboard flags with the protocol, focus reports without it.
    const std::string_view entered = kind == TerminalKind::Protocol ? "\x1b[>15u" : "\x1b[?1004h";
    EXPECT_TRUE(session.wait_for(entered, 5));
    return found;
}

// An arrow along which the anteater has `cells` free cells in the newest frame.
Arrow free_direction(const PtySession& session, int cells) {
    const auto frames = session.frames();
    EXPECT_FALSE(frames.empty());
    const auto& rows = frames.back();
    const auto [x, y] = anteater_in(rows);
    for (const Arrow& arrow : kArrows) {
        bool free = true;
        for (int step = 1; step <= cells && free; ++step) {
            const int cx = x + arrow.dx * step;
            const int cy = y + arrow.dy * step;
            // The bounds come first because they guard the indexing after them. They also shut out
            // the border rows and columns, so an opening in the outer wall doesn't count as a free
            // way.
            free = cy > 0 && cy < static_cast<int>(rows.size()) - 1 && cx > 0 &&
                   cx < static_cast<int>(rows[static_cast<std::size_t>(cy)].size()) - 1 &&
                   rows[static_cast<std::size_t>(cy)][static_cast<std::size_t>(cx)] == ' ';
        }
        if (free) {
            return arrow;
        }
    }
    ADD_FAILURE() << "no free way for the anteater";
    return kArrows[0];
}

// Anteater positions in the frames from index `first` on.
std::vector<std::pair<int, int>> track(const PtySession& session, std::size_t first) {
    std::vector<std::pair<int, int>> positions;
    const auto frames = session.frames();
    // Callers pass the index of the last frame drawn before the key, so that the first step shows
    // as a difference.
    for (std::size_t i = first; i < frames.size(); ++i) {
        positions.push_back(anteater_in(frames[i]));
    }
    return positions;
}

// Sums the steps between neighbouring frames: (15, 10), (15, 10), (16, 10), (17, 10) gives 2. A
// diagonal step or a jump of two cells within one frame is a failure in itself. An empty or
// single-entry track gives 0.
int cells_moved(const std::vector<std::pair<int, int>>& positions) {
    int moved = 0;
    for (std::size_t i = 1; i < positions.size(); ++i) {
        const int step = std::abs(positions[i].first - positions[i - 1].first) +
                         std::abs(positions[i].second - positions[i - 1].second);
        EXPECT_LE(step, 1) << "frame " << i;
        moved += step;
    }
    return moved;
}

// Whether the last `last` positions are all the same, that is, whether the anteater has come to
// rest. The size check must come first: with fewer positions the unsigned subtraction below would
// wrap round.
bool settled(const std::vector<std::pair<int, int>>& positions, std::size_t last) {
    if (positions.size() < last) {
        return false;
    }
    for (std::size_t i = positions.size() - last; i < positions.size(); ++i) {
        if (positions[i] != positions.back()) {
            return false;
        }
    }
    return true;
}

// Reads until the game has drawn `count` more frames, however slow its ticks.
void pump_frames(PtySession& session, std::size_t count) {
    const std::size_t target = session.frames().size() + count;
    // Gives up after 100 rounds without a failure, so a game that has ended and draws no more
    // can't hang the test; callers then find the end prompt in the output.
    for (int i = 0; i < 100 && session.frames().size() < target; ++i) {
        session.pump(0.05);
    }
}

// Compares the flag words for line editing, echo, signals and translation, and the least number of
// bytes a read waits for.
void expect_modes_restored(const termios& found, const termios& now) {
    EXPECT_EQ(now.c_lflag, found.c_lflag);
    EXPECT_EQ(now.c_iflag, found.c_iflag);
    EXPECT_EQ(now.c_oflag, found.c_oflag);
    EXPECT_EQ(now.c_cc[VMIN], found.c_cc[VMIN]);
}

TEST(Terminal, ShowsTheIntroductionInTheTerminalsOwnLineMode) {
    PtySession session(TerminalKind::Legacy);
    ASSERT_TRUE(session.wait_for(kStartPrompt, 10));
    // Searching backwards from position 0 can match only at the very start, so this says that the
    // output begins with the text.
    EXPECT_EQ(session.output().rfind("Добро пожаловать в игру 'Кирбалуш'!\n\x1b[0mЦель игры:\n", 0),
              0U);
    EXPECT_NE(session.modes().c_lflag & ICANON, 0U);
    // In line mode this byte on an empty line makes the read return nothing, which the game must
    // take as a refusal to start: exit status 1 and no frame drawn.
    session.send("\x04");  // end of input at the prompt
    const int status = session.wait_exit(5);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(session.output().find(kTimerLine), std::string::npos);
}

// Ants escape within seconds, so a game may end by itself while a test is
// still pressing keys; such a run tells nothing about the keys, and a fresh
// game is played instead. The scenario returns false for such a run.
template <typename Scenario>
void play_a_game_that_lasts(TerminalKind kind, Scenario scenario) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        PtySession session(kind);
        start_playing(session, kind);
        // A scenario must find out whether its game ended by itself before it makes its checks,
        // because a failed expectation stays recorded even if a later attempt succeeds.
        if (scenario(session)) {
            return;
        }
    }
    FAIL() << "every game ended by itself before its keys could be checked";
}

bool ended_by_itself(const PtySession& session) {
    return session.output().find(kEndPrompt) != std::string::npos;
}

TEST(Terminal, WithReleaseEventsATapMovesOnceAndAHeldArrowInEveryTickUntilRelease) {
    play_a_game_that_lasts(TerminalKind::Protocol, [](PtySession& session) {
        // One cell for the tap and up to six for the hold, so that no wall can cut the movement
        // short.
        const Arrow arrow = free_direction(session, 7);

        // A tap quicker than a tick: press and release arrive together.
        std::size_t first = session.frames().size() - 1;
        // In `1;1:3` the first 1 is a filler, the second means no modifiers and 3 marks a release;
        // 2 would mark a repeat. The plain form is a press.
        session.send(std::string("\x1b[") + arrow.final_byte + "\x1b[1;1:3" + arrow.final_byte);
        // More frames than the single step needs, so that a second, wrong step would have time to
        // show.
        pump_frames(session, 4);
        const auto tapped = track(session, first);

        first = session.frames().size() - 1;
        session.send(std::string("\x1b[") + arrow.final_byte);
        session.pump(0.3);
        session.send(std::string("\x1b[1;1:2") + arrow.final_byte);
        session.pump(0.2);
        session.send(std::string("\x1b[1;1:3") + arrow.final_byte);
        // Leaves frames after the release, of which the last three must show the anteater standing
        // still.
        pump_frames(session, 5);
        const auto held = track(session, first);
        if (ended_by_itself(session)) {
            return false;
        }

        EXPECT_EQ(cells_moved(tapped), 1);
        const int moved = cells_moved(held);
        // Half a second of holding is four or five ticks, each with a step.
        EXPECT_GE(moved, 4);
        EXPECT_LE(moved, 6);
        EXPECT_TRUE(settled(held, 3)) << ::testing::PrintToString(held);
        session.send("\x1b[113u");
        EXPECT_TRUE(session.wait_for(kEndPrompt, 5));
        return true;
    });
}

TEST(Terminal, WithoutReleaseEventsATapMovesOnceAndAutoRepeatKeepsMoving) {
    play_a_game_that_lasts(TerminalKind::Legacy, [](PtySession& session) {
        // Up to eight cells for the hold after one for the tap.
        const Arrow arrow = free_direction(session, 9);
        const std::string bytes = std::string("\x1b[") + arrow.final_byte;

        std::size_t first = session.frames().size() - 1;
        session.send(bytes);
        // A lone press has no release to end it here, so the wait must be long enough to show that
        // the game doesn't go on moving by itself.
        session.pump(0.6);
        const auto tapped = track(session, first);

        // A hold: one byte, the auto-repeat delay, then a repeat every 30 ms.
        first = session.frames().size() - 1;
        session.send(bytes);
        session.pump(0.5);
        // Twenty repeats 30 ms apart last 0.6 s, about six ticks. With the step of the first press
        // that makes about seven cells. Moving through the 0.5 s delay as well would give about
        // eleven and break the upper bound of 8.
        for (int i = 0; i < 20; ++i) {
            session.send(bytes);
            session.pump(0.03);
        }
        pump_frames(session, 6);
        const auto held = track(session, first);
        if (ended_by_itself(session)) {
            return false;
        }

        EXPECT_EQ(cells_moved(tapped), 1);
        const int moved = cells_moved(held);
        EXPECT_GE(moved, 4);
        EXPECT_LE(moved, 8);
        EXPECT_TRUE(settled(held, 3)) << ::testing::PrintToString(held);
        return true;
    });
}

TEST(Terminal, EveryInterruptionGivesTheTerminalBack) {
    struct Case {
        const char* name;
        TerminalKind kind;
        // Bytes to type, or none to send `signal_number` to the game directly.
        std::optional<std::string> key;
        // Also the signal the game must die of, whichever way the interruption came.
        int signal_number;
    };
    // In `99;5u`, 99 is the letter c and 5 is 1 plus 4 for Ctrl. Such a key reaches the game as
    // plain input, so the game has to end itself by the signal. The byte \x03 is turned into
    // SIGINT by the terminal driver instead.
    const Case cases[] = {
        {"Ctrl+C as a protocol key", TerminalKind::Protocol, "\x1b[99;5u", SIGINT},
        {"Ctrl+C through the line discipline", TerminalKind::Legacy, "\x03", SIGINT},
        {"SIGTERM", TerminalKind::Protocol, std::nullopt, SIGTERM},
        {"SIGHUP", TerminalKind::Protocol, std::nullopt, SIGHUP},
        {"SIGQUIT", TerminalKind::Legacy, std::nullopt, SIGQUIT},
        {"a crash", TerminalKind::Protocol, std::nullopt, SIGSEGV},
        {"an abort", TerminalKind::Legacy, std::nullopt, SIGABRT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PtySession session(c.kind);
        const termios found = start_playing(session, c.kind);
        session.pump(0.2);
        if (c.key) {
            session.send(*c.key);
        } else {
            session.signal(c.signal_number);
        }
        const int status = session.wait_exit(5);
        // Death by the signal, not an exit with some status, is what lets a shell see that the
        // game was interrupted.
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), c.signal_number);
        expect_modes_restored(found, session.modes());
        const std::string& out = session.output();
        // In order: end a synchronized update that may be half drawn, clear the keyboard flags and
        // pop them, stop focus reports, reset the colours. Without the protocol there are no flags
        // to undo.
        const std::string restore = c.kind == TerminalKind::Protocol
                                        ? "\x1b[?2026l\x1b[=0;1u\x1b[<u\x1b[?1004l\x1b[0m"
                                        : "\x1b[?2026l\x1b[?1004l\x1b[0m";
        // The restore must be the very last output; anything drawn after it would fail here. The
        // `min` keeps the start from wrapping below zero when the output is shorter than the
        // sequence.
        EXPECT_EQ(out.substr(out.size() - std::min(out.size(), restore.size())), restore);
        EXPECT_EQ(out.find(kEndPrompt), std::string::npos);
    }
}

TEST(Terminal, CtrlCDuringTheClearCommandStillEndsTheGame) {
    // A clear command that takes long enough for the interrupt to land in it.
    char folder_template[] = "/tmp/kirbalush-clear-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so the template has to be a writable array.
    const std::string folder = ::mkdtemp(folder_template);
    const std::string slow_clear = folder + "/clear";
    {
        std::FILE* script = std::fopen(slow_clear.c_str(), "w");
        ASSERT_NE(script, nullptr);
        // With `exec` the sleep takes the shell's place, so no extra process stays behind when the
        // interrupt comes.
        std::fputs("#!/bin/sh\nexec sleep 2\n", script);
        std::fclose(script);
        ::chmod(slow_clear.c_str(), 0755);
    }
    PtySession session(TerminalKind::Legacy, folder);
    ASSERT_TRUE(session.wait_for(kStartPrompt, 10));
    // Done by hand up to the Enter, as start_playing would wait for a drawn frame and so miss the
    // moment when the screen is being cleared.
    const termios found = session.modes();
    session.send("\r");
    // The start of a synchronized update marks the frame as begun. The 0.3 s after it fall well
    // inside the two seconds of the sleep.
    ASSERT_TRUE(session.wait_for("\x1b[?2026h", 5));
    session.pump(0.3);
    session.send("\x03");
    const int status = session.wait_exit(5);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGINT);
    expect_modes_restored(found, session.modes());
    ::unlink(slow_clear.c_str());
    ::rmdir(folder.c_str());
}

TEST(Terminal, SuspendGivesTheTerminalBackAndResumeSetsTheKeyModesAgain) {
    struct Case {
        const char* name;
        TerminalKind kind;
        std::optional<std::string> suspend_key;  // none: a SIGSTOP from outside
        // What the game must write after SIGCONT to have its key modes back.
        std::string_view entered;
    };
    const Case cases[] = {
        {"Ctrl+Z as a protocol key", TerminalKind::Protocol, "\x1b[122;5u", "\x1b[>15u"},
        {"Ctrl+Z through the line discipline", TerminalKind::Legacy, "\x1a", "\x1b[?1004h"},
        // The flags were never popped, so they are set again, not pushed.
        {"stopped and continued from outside", TerminalKind::Protocol, std::nullopt, "\x1b[=15;1u"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PtySession session(c.kind);
        const termios found = start_playing(session, c.kind);
        session.pump(0.2);
        if (c.suspend_key) {
            session.send(*c.suspend_key);
            ASSERT_TRUE(session.wait_stopped(5));
            expect_modes_restored(found, session.modes());
        } else {
            // SIGSTOP can't be caught, so the game gets no chance to restore anything before it
            // stops.
            session.signal(SIGSTOP);
            ASSERT_TRUE(session.wait_stopped(5));
            // What a shell does when it takes the terminal back.
            session.set_modes(found);
        }
        // The same sequence may already stand in the output from the start of play, so the search
        // begins only at what comes after the stop.
        const std::size_t before_resume = session.output().size();
        session.signal(SIGCONT);
        ASSERT_TRUE(session.wait_for(c.entered, 5, before_resume));
        session.pump(0.3);
        EXPECT_EQ(session.modes().c_lflag & (ICANON | ECHO), 0U);
        // A tap of Q: with release events its release comes too.
        session.send(c.kind == TerminalKind::Protocol ? "\x1b[113u\x1b[113;1:3u" : "q");
        ASSERT_TRUE(session.wait_for(kEndPrompt, 5));
        session.pump(1.0);
        session.send("\r");
        ASSERT_EQ(session.wait_exit(5), 0);
        // Every push of the keyboard flags has its pop.
        const std::string& out = session.output();
        // Counts the places where `text` occurs. The inner `found` hides the terminal modes of the
        // same name within this lambda only.
        const auto count = [&out](std::string_view text) {
            int found = 0;
            for (auto at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) {
                ++found;
            }
            return found;
        };
        // With Ctrl+Z as a protocol key, play and resume each push once, and suspend and the end
        // each pop once. Without the protocol both counts are zero.
        EXPECT_EQ(count("\x1b[>15u"), count("\x1b[<u"));
        expect_modes_restored(found, session.modes());
    }
}

TEST(Terminal, KeysHeldOrTypedInPlayNeverAnswerTheEndPrompt) {
    struct Case {
        const char* name;
        TerminalKind kind;
        // An Enter typed while the game is still in play; kept for later, it would wrongly answer
        // the end prompt.
        std::string enter;
        std::string press;
        std::string repeat;
        // Empty where the terminal doesn't report releases; sending it then does nothing.
        std::string release;
    };
    // 13 is Enter and 113 is q. The bytes \xd0\xb9 are the UTF-8 form of й, the letter on the Q
    // key in the Russian layout.
    const Case cases[] = {
        {"release events", TerminalKind::Protocol, "\x1b[13u\x1b[13;1:3u", "\x1b[113u",
         "\x1b[113;1:2u", "\x1b[113;1:3u"},
        {"auto-repeat only", TerminalKind::Legacy, "\r", "q", "q", ""},
        {"Russian layout", TerminalKind::Legacy, "\r", "\xd0\xb9", "\xd0\xb9", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PtySession session(c.kind);
        const termios found = start_playing(session, c.kind);
        session.send(c.enter);
        session.pump(0.3);
        session.send(c.press);
        ASSERT_TRUE(session.wait_for(kEndPrompt, 5));
        // Goes on for about a third of a second after the prompt appeared, as a key does when the
        // player is slow to let go.
        for (int i = 0; i < 8; ++i) {
            session.send(c.repeat);
            session.pump(0.04);
        }
        session.send(c.release);
        session.pump(1.2);
        // Here -1 means that the game is still running. The modes are compared while it waits, so
        // they must be back before the prompt is answered, not only at exit.
        EXPECT_EQ(session.wait_exit(0.1), -1) << "the prompt took an answer from play";
        expect_modes_restored(found, session.modes());
        session.send("\r");
        const int status = session.wait_exit(5);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
        // Pushed flags are popped, and nothing of the game's modes is left.
        const std::string& out = session.output();
        // Focus reports are either both switched on and off or never touched.
        EXPECT_EQ(out.find("\x1b[?1004h") == std::string::npos,
                  out.find("\x1b[?1004l") == std::string::npos);
        if (c.kind == TerminalKind::Protocol) {
            EXPECT_NE(out.find("\x1b[=0;1u\x1b[<u"), std::string::npos);
        }
    }
}

TEST(Terminal, AnEnterRightAfterAutoRepeatedQsAnswersThePrompt) {
    PtySession session(TerminalKind::Legacy);
    start_playing(session, TerminalKind::Legacy);
    session.send("q");
    ASSERT_TRUE(session.wait_for(kEndPrompt, 5));
    for (int i = 0; i < 5; ++i) {
        session.send("q");
        session.pump(0.04);
    }
    // Other letters before the Enter must not spoil the answer. The short wait below also shows
    // that the prompt takes it without first demanding a long silence.
    session.send("ab\r");
    const int status = session.wait_exit(0.5);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Terminal, ASilentTerminalStillGetsAGameWithoutTheProtocol) {
    PtySession session(TerminalKind::Silent);
    ASSERT_TRUE(session.wait_for(kStartPrompt, 10));
    session.send("\r");
    // Play must begin even so. Once focus reports are on, the keyboard flags must not have been
    // pushed, since this terminal never said that it knows them.
    ASSERT_TRUE(session.wait_for("\x1b[?1004h", 5));
    EXPECT_EQ(session.output().find("\x1b[>15u"), std::string::npos);
    session.send("q");
    ASSERT_TRUE(session.wait_for(kEndPrompt, 5));
    session.pump(1.0);
    session.send("\r");
    const int status = session.wait_exit(5);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Terminal, RefusesToStartWithoutATerminal) {
    // Separate pipes, so that the message can be shown to go to standard error while standard
    // output stays empty.
    int error_pipe[2];
    ASSERT_EQ(::pipe(error_pipe), 0);
    int output_pipe[2];
    ASSERT_EQ(::pipe(output_pipe), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // None of the three standard streams is a terminal in the child. If the game can't be
        // started, the child leaves with 127, which the check for 2 tells apart.
        const int null_input = ::open("/dev/null", O_RDONLY);
        ::dup2(null_input, STDIN_FILENO);
        ::dup2(output_pipe[1], STDOUT_FILENO);
        ::dup2(error_pipe[1], STDERR_FILENO);
        ::execl(KIRBALUSH_BINARY, KIRBALUSH_BINARY, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(error_pipe[1]);
    ::close(output_pipe[1]);
    // Reads to the end of the pipe, which comes only when no process holds its writing end; the
    // parent therefore closes its own copies first.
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
    // One newline means one line: the refusal comes without a usage text or a second message.
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1);
}

}  // namespace
}  // namespace kirbalush::testing
