// Chance: the same draws from a seed on every standard library.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "console/chance.h"

namespace kirbalush::testing {
namespace {

// mt19937 is the same everywhere, word for word; the mapping to a range must
// be too, or a seed would play another field under another standard library.
TEST(UniformInt, TakesEachWordOfTheGeneratorModuloTheSpan) {
    // The first words of mt19937 with its default seed, as the standard
    // gives them: 3499211612, 581869302, 3890346734, 3586334585, 545404204.
    std::mt19937 generator;
    const std::vector<int> expected = {2, 2, 4, 5, 4};
    std::vector<int> drawn;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        drawn.push_back(uniform_int(generator, 0, 9));
    }
    EXPECT_EQ(drawn, expected);
}

TEST(UniformInt, ReachesBothEndsOfARangeAndNothingBeyond) {
    struct Case {
        int low;
        int high;
    };
    const Case cases[] = {{-1, 1}, {1, 28}, {7, 7}};
    std::mt19937 generator(5);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.low) + ".." + std::to_string(c.high));
        std::vector<bool> seen(static_cast<std::size_t>(c.high - c.low + 1), false);
        for (int i = 0; i < 2000; ++i) {
            const int value = uniform_int(generator, c.low, c.high);
            ASSERT_GE(value, c.low);
            ASSERT_LE(value, c.high);
            seen[static_cast<std::size_t>(value - c.low)] = true;
        }
        EXPECT_EQ(std::count(seen.begin(), seen.end(), false), 0);
    }
}

}  // namespace
}  // namespace kirbalush::testing
