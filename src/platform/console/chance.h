// The game's chance: one generator, seeded once, and uniform integers from it
// that are the same on every standard library.
#pragma once

#include <cstdint>
#include <optional>
#include <random>

namespace kirbalush {

// A uniform integer from [low, high] drawn from the generator by rejection,
// the same on every standard library: std::uniform_int_distribution is not,
// and a seed must give the same field wherever the game was built.
int uniform_int(std::mt19937& generator, int low, int high);

class Chance {
public:
    // Seeded from an unpredictable source, or by `seed`: the tests' build of
    // the game plays a known field.
    explicit Chance(std::optional<std::uint32_t> seed);

    // A uniform integer from [low, high]; requires low <= high.
    int draw(int low, int high) { return uniform_int(generator_, low, high); }

private:
    std::mt19937 generator_;
};

}  // namespace kirbalush
