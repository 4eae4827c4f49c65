// The standard descriptors, made sound before anything is opened.
#pragma once

namespace kirbalush::posix {

// Which of standard input, output and error the game was started with
// closed (`kirbalush >&-`).
struct ClosedDescriptors {
    bool input = false;
    bool output = false;
    bool error = false;
};

// Opens /dev/null on each standard descriptor that is closed, so that nothing
// the game opens later lands on one of them by accident: the terminal opened
// by its name must not become standard output, nor a command's pipe standard
// error. Says which were closed.
ClosedDescriptors fill_closed_standard_descriptors();

}  // namespace kirbalush::posix
