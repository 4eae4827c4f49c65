// Escapes in what the game writes to its terminal, read as a terminal reads
// them: for the models of the terminal the tests play.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace kirbalush::testing {

struct Escape {
    std::size_t end = 0;  // one past its last byte
    // A control sequence (ESC [ parameters final); any other escape is two
    // bytes that the models keep nothing of.
    bool control_sequence = false;
    std::string_view parameters;
    char final_byte = 0;
};

// The escape that begins at `start`, where input[start] is ESC; none where the
// input ends before it does.
inline std::optional<Escape> escape_at(std::string_view input, std::size_t start) {
    if (start + 1 >= input.size()) {
        return std::nullopt;
    }
    if (input[start + 1] != '[') {
        return Escape{start + 2, false, {}, 0};
    }
    std::size_t end = start + 2;
    while (end < input.size() && (input[end] < '@' || input[end] > '~')) {
        ++end;
    }
    if (end >= input.size()) {
        return std::nullopt;
    }
    return Escape{end + 1, true, input.substr(start + 2, end - start - 2), input[end]};
}

}  // namespace kirbalush::testing
