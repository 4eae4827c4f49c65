// Frames read back from what the game wrote to its terminal.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kirbalush::testing {

struct Frame {
    std::vector<std::string> rows;  // the field rows, colours stripped
    std::size_t end = 0;            // where the frame ends in the output
    double at = 0;                  // when its last byte arrived, if known
};

// The complete frames: each begins with a synchronized update (or, where
// there is none, with the screen's erase) and ends with its timer line.
std::vector<Frame> frames_in(std::string_view output);

// Where the anteater's "^" stands in a frame's rows, or (-1, -1).
std::pair<int, int> anteater_in(const std::vector<std::string>& rows);

}  // namespace kirbalush::testing
