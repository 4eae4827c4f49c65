// The game's chance.
#include "console/chance.h"

namespace kirbalush {

namespace {

// Every run of the game gets its own field, unless a seed is given.
std::mt19937 seeded_generator(std::optional<std::uint32_t> seed) {
    if (seed) {
        return std::mt19937(*seed);
    }
    std::random_device device;
    std::seed_seq sequence{device(), device(), device(), device()};
    return std::mt19937(sequence);
}

}  // namespace

Chance::Chance(std::optional<std::uint32_t> seed) : generator_(seeded_generator(seed)) {}

int uniform_int(std::mt19937& generator, int low, int high) {
    // mt19937 gives every 32-bit value alike; values from the last, partial
    // run of `span` are drawn again, so each residue is equally likely.
    constexpr std::uint64_t kValues = std::uint64_t{1} << 32U;
    const auto span = static_cast<std::uint64_t>(std::int64_t{high} - std::int64_t{low} + 1);
    const std::uint64_t limit = kValues - kValues % span;
    std::uint64_t value = generator();
    while (value >= limit) {
        value = generator();
    }
    return static_cast<int>(std::int64_t{low} + static_cast<std::int64_t>(value % span));
}

}  // namespace kirbalush
