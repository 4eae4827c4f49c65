// The game with chance seeded by its one argument, so a test plays a known
// field and a failure names the seed that plays it again:
//     kirbalush-seeded SEED
#include <charconv>
#include <cstdint>
#include <string_view>

#include "console/system_platform.h"
#include "game_flow/program.h"

int main(int argc, char** argv) {
    using namespace kirbalush;
    std::uint32_t seed = 0;
    const std::string_view given = argc == 2 ? argv[1] : "";
    const auto [end, error] = std::from_chars(given.data(), given.data() + given.size(), seed);
    if (given.empty() || error != std::errc{} || end != given.data() + given.size()) {
        write_error_line("usage: kirbalush-seeded SEED (a decimal number below 2^32)");
        return 64;
    }
    return play_program(make_system_platform(seed));
}
