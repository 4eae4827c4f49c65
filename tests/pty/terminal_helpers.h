// What the pseudo-terminal tests share: starting play, the texts they wait
// for, and checks of the terminal given back.
#pragma once

#include <sys/wait.h>
#include <termios.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/escapes.h"
#include "introduction.h"
#include "pty_session.h"
#include "stand_in_command.h"
#include "terminal/protocol.h"

namespace kirbalush::testing {

inline constexpr std::string_view kEndPrompt = "Игра окончена!";
inline constexpr std::string_view kTimerLine = "Таймер ловушки";

// Answers the first prompt and waits until play has begun with its key modes
// settled. Returns the terminal's modes as they were before the game changed
// them.
inline termios start_playing(PtySession& session) {
    EXPECT_TRUE(session.wait_for(kStartPrompt, 10));
    const termios found = session.modes();
    session.send("\r");
    EXPECT_TRUE(session.wait_for(kFocusReportsOn, 5));
    EXPECT_TRUE(session.wait_for(kTimerLine, 5));
    return found;
}

inline void expect_modes_restored(const termios& found, const termios& now) {
    EXPECT_EQ(now.c_lflag, found.c_lflag);
    EXPECT_EQ(now.c_iflag, found.c_iflag);
    EXPECT_EQ(now.c_oflag, found.c_oflag);
    EXPECT_EQ(now.c_cc[VMIN], found.c_cc[VMIN]);
}

// Every mode and control character exactly as given, not only the ones the
// game sets itself.
inline void expect_same_modes(const termios& given, const termios& now) {
    EXPECT_EQ(now.c_iflag, given.c_iflag);
    EXPECT_EQ(now.c_oflag, given.c_oflag);
    EXPECT_EQ(now.c_cflag, given.c_cflag);
    EXPECT_EQ(now.c_lflag, given.c_lflag);
    for (std::size_t i = 0; i < NCCS; ++i) {
        EXPECT_EQ(now.c_cc[i], given.c_cc[i]) << "control character " << i;
    }
}

// Waits up to the given seconds for the game to end, and checks that the
// signal ended it.
inline void expect_ended_by(PtySession& session, int signal_number, double seconds) {
    const int status = session.wait_exit(seconds);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), signal_number);
}

// What was typed and never read by the game must not reach the shell that
// reads the terminal after it.
inline void expect_nothing_left_for_the_shell(PtySession& session) {
    const std::optional<std::string> leftover = session.leftover(5);
    ASSERT_TRUE(leftover.has_value());
    EXPECT_EQ(*leftover, "");
}

// The trap timer each frame shows, with the time it arrived.
inline std::vector<std::pair<double, int>> timers_shown(const PtySession& session) {
    std::vector<std::pair<double, int>> shown;
    const std::string timer = std::string(kTimerLine) + ": ";
    for (const Frame& frame : session.frames()) {
        const std::size_t at = session.output().rfind(timer, frame.end);
        shown.emplace_back(frame.at, std::stoi(session.output().substr(at + timer.size())));
    }
    return shown;
}

inline int count_of(std::string_view text, std::string_view part) {
    int found = 0;
    for (auto at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) {
        ++found;
    }
    return found;
}

// Ends play with the quit key's bytes, answers the end prompt, and returns
// the game's wait status.
inline int quit_and_answer(PtySession& session, std::string_view quit) {
    session.send(quit);
    EXPECT_TRUE(session.wait_for(kEndPrompt, 5));
    session.pump(0.1);
    session.send("\r");
    return session.wait_exit(5);
}

}  // namespace kirbalush::testing
