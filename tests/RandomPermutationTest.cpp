#include "core/RandomPermutation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

TEST(RandomPermutation, IsABijectionOnEverySize) {
    SplitMix64 random(5);
    for (const std::uint32_t size :
         {1U, 2U, 3U, 15U, 16U, 17U, 255U, 256U, 257U, 1000U, (1U << 20) + 7}) {
        SCOPED_TRACE(size);
        const RandomPermutation order(size, random);
        std::vector<bool> seen(size, false);
        for (std::uint32_t i = 0; i < size; ++i) {
            const std::uint32_t x = order(i);
            ASSERT_LT(x, size);
            ASSERT_FALSE(seen[x]) << "repeated at position " << i;
            seen[x] = true;
        }
    }
}

TEST(RandomPermutation, FillGivesWhatEachPositionGives) {
    SplitMix64 random(6);
    for (const std::uint32_t size : {1U, 3U, 17U, 257U, 1000U, 4096U}) {
        SCOPED_TRACE(size);
        const RandomPermutation order(size, random);
        // Runs that start anywhere and end short of a multiple of four.
        for (const std::uint32_t first : {0U, 1U, size / 3}) {
            const std::uint32_t count = size - first;
            std::vector<std::uint32_t> filled(count);
            order.fill(first, count, filled.data());
            for (std::uint32_t i = 0; i < count; ++i) {
                ASSERT_EQ(filled[i], order(first + i)) << "position " << first + i;
            }
        }
    }
}

double chiSquare(const std::vector<int>& tally, double expected) {
    double sum = 0;
    for (const int t : tally) {
        sum += (t - expected) * (t - expected) / expected;
    }
    return sum;
}

// Over many keys, each element is equally likely at each position, and each unordered pair of
// elements equally likely to be opened first. Limits lie far above the 99.99th percentile of
// the chi-square law for these degrees of freedom; the seed is fixed.
TEST(RandomPermutation, PositionsAndFirstPairsAreUniformOverKeys) {
    const std::uint32_t size = 16;
    const int keys = 32000;
    SplitMix64 random(11);
    const std::size_t cells = std::size_t{size} * size;
    std::vector<int> placed(cells, 0);
    std::vector<int> firstPair(cells, 0);
    for (int k = 0; k < keys; ++k) {
        const RandomPermutation order(size, random);
        for (std::uint32_t position = 0; position < size; ++position) {
            ++placed[position * size + order(position)];
        }
        const std::uint32_t a = order(0);
        const std::uint32_t b = order(1);
        ++firstPair[a < b ? a * size + b : b * size + a];
    }
    EXPECT_LT(chiSquare(placed, static_cast<double>(keys) / size), 225 + 6 * 21.2);  // 225 df

    std::vector<int> pairs;
    for (std::uint32_t a = 0; a < size; ++a) {
        for (std::uint32_t b = a + 1; b < size; ++b) {
            pairs.push_back(firstPair[a * size + b]);
        }
    }
    EXPECT_LT(chiSquare(pairs, keys / 120.0), 119 + 6 * 15.4);  // 119 df
}

}  // namespace
