// The one error the game reports: input ended while a prompt was waiting.
#pragma once

#include <stdexcept>

namespace kirbalush {

// Thrown by run() so that nothing more is drawn; the program entry turns it
// into a failure exit status.
class EndOfInput : public std::runtime_error {
public:
    EndOfInput() : std::runtime_error("input ended at a prompt") {}
};

}  // namespace kirbalush
