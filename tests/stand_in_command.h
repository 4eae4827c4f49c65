// A command of the test's own making, in a folder of its own, for the code
// under test to find first on PATH.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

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

}  // namespace kirbalush::testing
