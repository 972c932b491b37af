#include "Scenarios.h"
#include "base/Random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Random operation sequences for a given first byte (the size) and flags.
std::vector<std::uint8_t> randomOps(SplitMix64& random, unsigned size, unsigned flags,
                                    std::size_t length) {
    std::vector<std::uint8_t> bytes = {static_cast<std::uint8_t>(size),
                                       static_cast<std::uint8_t>(flags)};
    while (bytes.size() < length) {
        bytes.push_back(static_cast<std::uint8_t>(random.below(256)));
    }
    return bytes;
}

TEST(Property, UnionFindAgreesWithTheModelAfterEveryOperation) {
    SplitMix64 random(1);
    for (const unsigned n : {0U, 1U, 2U, 3U, 5U, 16U, 64U}) {
        for (const unsigned flags : {0U, 1U, 3U}) {
            for (int run = 0; run < 20; ++run) {
                const auto bytes = randomOps(random, n, flags, 400);
                EXPECT_EQ(scenario::exerciseUnionFind(bytes.data(), bytes.size()), "")
                    << "n = " << n << ", flags = " << flags << ", run " << run;
            }
        }
    }
}

TEST(Property, GridAgreesWithFloodFillAfterEveryOpening) {
    SplitMix64 random(2);
    for (const unsigned n : {0U, 1U, 2U, 3U, 7U, 12U}) {
        for (const unsigned flags : {0U, 1U, 3U}) {
            for (int run = 0; run < 20; ++run) {
                const auto bytes = randomOps(random, n, flags, std::size_t{6} * (n * n + 4));
                EXPECT_EQ(scenario::exerciseGrid(bytes.data(), bytes.size()), "")
                    << "n = " << n << ", flags = " << flags << ", run " << run;
            }
        }
    }
}

TEST(Property, SweepsAgreeWithALabellingAfterEveryOpening) {
    SplitMix64 random(3);
    for (const unsigned n : {0U, 1U, 2U, 3U, 4U, 8U, 11U}) {
        // Bit 0 periodic, bits 1-2 the lattice, bit 3 bonds: every lattice and model.
        for (unsigned choice = 0; choice < 16; ++choice) {
            const bool cubic = ((choice >> 1U) & 3U) == 3U;
            const std::size_t elements = std::size_t{3} * (n + 2) * (n + 2) * (cubic ? 6 : 1);
            for (int run = 0; run < 20; ++run) {
                const auto bytes = randomOps(random, n, choice, 2 * elements + 2);
                EXPECT_EQ(scenario::exerciseSweep(bytes.data(), bytes.size()), "")
                    << "side byte " << n << ", choice " << choice << ", run " << run;
            }
        }
    }
}

}  // namespace
