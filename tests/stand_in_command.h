// A command of the test's own making, in a folder of its own, for the code
// under test to find first on PATH.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace kirbalush::testing {

class StandInCommand {
public:
    // A shell script named `name` that runs `script`.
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

// When every process of a command has gone. Each holds a named pipe open,
// the script's first process and every child it starts: the pipe reads as
// ended once the last of them has exited, however it ended and whether or
// not anyone has reaped it.
class CommandProcesses {
public:
    CommandProcesses() {
        char folder_template[] = "/tmp/kirbalush-held-XXXXXX";
        folder_ = ::mkdtemp(folder_template);
        path_ = folder_ + "/held";
        ::mkfifo(path_.c_str(), 0600);
        // Open before the command opens its end, which waits for a reader.
        reader_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }
    ~CommandProcesses() {
        ::close(reader_);
        ::unlink(path_.c_str());
        ::rmdir(folder_.c_str());
    }
    CommandProcesses(const CommandProcesses&) = delete;
    CommandProcesses& operator=(const CommandProcesses&) = delete;

    // A script that holds the pipe, starts a child of its own, says it is
    // running, and then runs `then`.
    std::string script_with_a_child(const std::string& then) const {
        return "exec 9>'" + path_ + "'; sleep 30 & echo started >&9; " + then;
    }

    // Whether the command has said it is running, within `seconds`.
    bool started(double seconds) {
        return read_until([this](bool /*ended*/) { return said_started(); }, seconds);
    }
    // Whether the command said it was running and every process of it has
    // gone, within `seconds`.
    bool all_gone_within(double seconds) {
        // Before the command opens its end the pipe reads as ended too.
        return read_until([this](bool ended) { return ended && said_started(); }, seconds);
    }

private:
    bool said_started() const { return said_.find("started") != std::string::npos; }

    // Reads what the command says until `done(whether the pipe reads as
    // ended)` holds or the time runs out.
    template <typename Done>
    bool read_until(Done done, double seconds) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (true) {
            char buffer[64];
            const ssize_t got = ::read(reader_, buffer, sizeof buffer);
            if (got > 0) {
                said_.append(buffer, static_cast<std::size_t>(got));
            }
            if (done(got == 0)) {
                return true;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                return false;
            }
            if (got <= 0) {
                const timespec pause{0, 10'000'000};
                ::nanosleep(&pause, nullptr);
            }
        }
    }

    std::string folder_;
    std::string path_;
    int reader_ = -1;
    std::string said_;
};

}  // namespace kirbalush::testing
