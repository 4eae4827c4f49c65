// What the pseudo-terminal tests share: starting play, the texts they wait
// for, and checks of the terminal given back.
#pragma once

#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "escapes.h"
#include "pty_session.h"

namespace kirbalush::testing {

inline constexpr std::string_view kStartPrompt = "Нажмите Enter, чтобы начать игру...";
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

inline int count_of(std::string_view text, std::string_view part) {
    int found = 0;
    for (auto at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) {
        ++found;
    }
    return found;
}

// A command of the test's own making, for the game to find first on PATH.
class StandInCommand {
public:
    StandInCommand(const std::string& name, const std::string& script) {
        char folder_template[] = "/tmp/kirbalush-stand-in-XXXXXX";
        folder_ = ::mkdtemp(folder_template);
        path_ = folder_ + "/" + name;
        std::FILE* file = std::fopen(path_.c_str(), "w");
        std::fputs(("#!/bin/sh\n" + script + "\n").c_str(), file);
        std::fclose(file);
        ::chmod(path_.c_str(), 0755);
    }
    ~StandInCommand() {
        ::unlink(path_.c_str());
        ::rmdir(folder_.c_str());
    }
    StandInCommand(const StandInCommand&) = delete;
    StandInCommand& operator=(const StandInCommand&) = delete;

    const std::string& folder() const { return folder_; }

private:
    std::string folder_;
    std::string path_;
};

}  // namespace kirbalush::testing
