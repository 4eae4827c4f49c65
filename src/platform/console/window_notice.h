// What the player is told when the window is smaller than the frame: the
// terminal would show only the frame's last rows, or break each row in two,
// with no hint why.
#pragma once

#include <string>
#include <string_view>

namespace kirbalush {

// A size in the terminal's character cells.
struct WindowSize {
    int columns = 0;
    int rows = 0;
    bool operator==(const WindowSize&) const = default;
};

// What the frame takes: its widest line, and its lines with the one under
// it, where the cursor stands and the end prompt goes.
WindowSize size_needed(std::string_view frame);

// The notice for a window smaller than `needed`, to stand on the line under
// the frame; empty where the window is large enough.
std::string window_notice(WindowSize needed, WindowSize window);

}  // namespace kirbalush
