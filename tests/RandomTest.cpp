#include "base/Random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

TEST(SplitMix64, BelowStaysInRangeAndIsEven) {
    for (const std::uint32_t bound : {1U, 3U, 10U, 1000U}) {
        SCOPED_TRACE(bound);
        SplitMix64 random(42);
        std::vector<int> tally(bound, 0);
        const int draws = 20000 * static_cast<int>(bound < 100 ? bound : 100);
        for (int i = 0; i < draws; ++i) {
            const std::uint32_t x = random.below(bound);
            ASSERT_LT(x, bound);
            ++tally[x];
        }
        // Pearson's chi-square against the uniform law; the limit is far above the 99.9th
        // percentile for these degrees of freedom, and the seed is fixed.
        const double expected = static_cast<double>(draws) / bound;
        double chi2 = 0;
        for (const int t : tally) {
            chi2 += (t - expected) * (t - expected) / expected;
        }
        EXPECT_LT(chi2, 1.5 * bound + 40) << "chi-square " << chi2;
    }
}

TEST(SplitMix64, LargeBoundsReachTheTop) {
    // A bound above 2^31 exercises the rejection step; both halves must be hit.
    SplitMix64 random(7);
    const std::uint32_t bound = 3000000000U;
    int high = 0;
    for (int i = 0; i < 1000; ++i) {
        const std::uint32_t x = random.below(bound);
        ASSERT_LT(x, bound);
        high += x >= bound / 2 ? 1 : 0;
    }
    EXPECT_GT(high, 400);
    EXPECT_LT(high, 600);
}

}  // namespace
