#include "engine/ShuffledOrder.h"

#include "base/Random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

namespace {

std::vector<std::uint32_t> drawAll(ShuffledOrder& order) {
    std::vector<std::uint32_t> out;
    while (order.drawn() < order.size()) {
        out.push_back(order.next());
    }
    return out;
}

TEST(ShuffledOrder, IsAPermutationOnEverySize) {
    for (const std::uint32_t size : {1U, 2U, 3U, 16U, 17U, 256U, 1000U, (1U << 20) + 7}) {
        SCOPED_TRACE(size);
        ShuffledOrder order(size);
        order.restart(5);
        std::vector<std::uint32_t> all = drawAll(order);
        std::sort(all.begin(), all.end());
        for (std::uint32_t i = 0; i < size; ++i) {
            ASSERT_EQ(all[i], i);
        }
    }
}

TEST(ShuffledOrder, FillGivesWhatNextGivesAndRestartReplays) {
    for (const std::uint32_t size : {1U, 3U, 17U, 257U, 1000U, 4096U}) {
        SCOPED_TRACE(size);
        ShuffledOrder order(size);
        order.restart(6);
        const std::vector<std::uint32_t> one = drawAll(order);
        // Runs of uneven lengths, across the internal batches.
        order.restart(6);
        std::vector<std::uint32_t> filled(size);
        std::uint32_t at = 0;
        for (std::uint32_t run = 1; at < size; run = run * 3 + 1) {
            const std::uint32_t count = std::min(run, size - at);
            order.fill(count, filled.data() + at);
            at += count;
            EXPECT_EQ(order.drawn(), at);
        }
        EXPECT_EQ(filled, one);
        // Small sizes have few orders: two keys may well share one.
        if (size > 16) {
            order.restart(7);
            EXPECT_NE(drawAll(order), one);
        }
    }
}

// The order before its switch, drawn as its definition reads: each candidate from the next
// 32-bit half (upper, then lower) of a generator word by Lemire's method, a half rejected drawn
// again from the next, a new word for each batch of 512 candidates; a candidate given before
// passed over. With 2^26 + 1 elements about one half in 64 is rejected, so rejections fall on
// every batch's last candidates too.
TEST(ShuffledOrder, GivesItsDefinitionWhereHalvesAreRejected) {
    const std::uint32_t size = (1U << 26) + 1;
    const std::uint32_t threshold = (0U - size) % size;
    Xoshiro256 random(9);
    std::vector<bool> given(size);
    std::vector<std::uint32_t> expected;
    std::uint64_t word = 0;
    bool lowHalf = false;
    while (expected.size() < 100000) {
        lowHalf = false;  // a batch starts with a word of its own
        for (int c = 0; c < 512; ++c) {
            std::uint64_t m = 0;
            do {
                if (lowHalf) {
                    m = (word & 0xffffffffU) * size;
                    lowHalf = false;
                } else {
                    word = random.next();
                    m = (word >> 32) * size;
                    lowHalf = true;
                }
            } while (static_cast<std::uint32_t>(m) < threshold);
            const auto x = static_cast<std::uint32_t>(m >> 32);
            if (!given[x]) {
                given[x] = true;
                expected.push_back(x);
            }
        }
    }
    expected.resize(100000);
    ShuffledOrder order(size);
    order.restart(9);
    std::vector<std::uint32_t> filled(expected.size());
    order.fill(static_cast<std::uint32_t>(filled.size()), filled.data());
    EXPECT_EQ(filled, expected);
    order.restart(9);
    for (std::size_t i = 0; i < 1000; ++i) {
        ASSERT_EQ(order.next(), expected[i]) << i;
    }
}

double chiSquare(const std::vector<double>& tally, double expected) {
    double sum = 0;
    for (const double t : tally) {
        sum += (t - expected) * (t - expected) / expected;
    }
    return sum;
}

// Over many keys every one of the 5! orders of five elements is as likely as any other. Limits
// lie far above the 99.99th percentile of the chi-square law; the keys are fixed.
TEST(ShuffledOrder, EveryOrderOfFiveIsEquallyLikely) {
    const int keys = 240000;
    ShuffledOrder order(5);
    std::map<std::vector<std::uint32_t>, double> seen;
    for (int k = 0; k < keys; ++k) {
        order.restart(static_cast<std::uint64_t>(k));
        seen[drawAll(order)] += 1;
    }
    ASSERT_EQ(seen.size(), 120U);
    std::vector<double> tally;
    tally.reserve(seen.size());
    for (const auto& entry : seen) {
        tally.push_back(entry.second);
    }
    EXPECT_LT(chiSquare(tally, keys / 120.0), 119 + 6 * 15.4);  // 119 degrees of freedom
}

// Odd and even permutations of a 16 x 16 grid's cells are equally likely: a keyed network of
// rounds that each permute by translation (as a Feistel network on power-of-two halves does)
// gives even permutations only.
TEST(ShuffledOrder, OddAndEvenPermutationsAreEquallyLikely) {
    const std::uint32_t size = 256;
    const int keys = 20000;
    ShuffledOrder order(size);
    int odd = 0;
    for (int k = 0; k < keys; ++k) {
        order.restart(static_cast<std::uint64_t>(k) + 1000);
        std::vector<std::uint32_t> p = drawAll(order);
        // Parity from the cycle count: size minus cycles transpositions.
        std::vector<bool> visited(size, false);
        std::uint32_t cycles = 0;
        for (std::uint32_t i = 0; i < size; ++i) {
            if (!visited[i]) {
                ++cycles;
                for (std::uint32_t j = i; !visited[j]; j = p[j]) {
                    visited[j] = true;
                }
            }
        }
        odd += static_cast<int>((size - cycles) % 2);
    }
    EXPECT_NEAR(odd, keys / 2.0, 4 * std::sqrt(keys / 4.0));
}

}  // namespace
