// The exact wrapping counts of the torus against every configuration counted, and what holds
// of them at every size.

#include "Models.h"
#include "exact/ExactFigures.h"
#include "exact/WrappingCounts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

TEST(WrappingCounts, EqualEveryConfigurationCounted) {
    for (const int n : {1, 2, 3, 4}) {
        SCOPED_TRACE(n);
        const std::vector<std::uint64_t> brute = model::wrappingByCount(n);
        for (const int threads : {1, 3}) {
            const SpanningCounts exact = wrappingCounts(n, UINT64_MAX, threads);
            EXPECT_TRUE(exact.periodic);
            ASSERT_EQ(exact.spanning.size(), brute.size());
            for (std::size_t k = 0; k < brute.size(); ++k) {
                EXPECT_EQ(exact.spanning[k].decimal(), std::to_string(brute[k])) << "k = " << k;
            }
        }
    }
}

// No k < n wraps, the n rows and n columns are the wrapping configurations of n sites (n > 2),
// the full torus wraps, and no class has more configurations than C(n², k).
TEST(WrappingCounts, HoldWhatIsKnownExactly) {
    for (const int n : {3, 5, 6}) {
        SCOPED_TRACE(n);
        const SpanningCounts exact = wrappingCounts(n);
        const auto cells = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
        for (std::size_t k = 0; k < static_cast<std::size_t>(n); ++k) {
            EXPECT_EQ(exact.spanning[k].decimal(), "0");
        }
        EXPECT_EQ(exact.spanning[static_cast<std::size_t>(n)].decimal(), std::to_string(2 * n));
        EXPECT_EQ(exact.spanning[cells - 1].decimal(), std::to_string(cells));
        EXPECT_EQ(exact.spanning[cells].decimal(), "1");
        double total = 0;
        for (const double given : exactFigures(exact).spansGiven) {
            EXPECT_GE(given, 0);
            EXPECT_LE(given, 1 + 1e-12);
        }
        for (const BigCount& s : exact.spanning) {
            total += s.toDouble();
        }
        EXPECT_LE(total, std::ldexp(1.0, static_cast<int>(cells)));
    }
}

// A first row that does not fit beside the other threads' is counted again alone, to the same
// counts; one that does not fit alone stops the run.
TEST(WrappingCounts, StopWithinTheirMemory) {
    EXPECT_THROW(wrappingCounts(6, 1 << 12, 2), ExactMemoryExceeded);
    const SpanningCounts alone = wrappingCounts(6, UINT64_MAX, 1);
    const std::uint64_t fits = alone.bytes + (std::uint64_t{2} << 20);
    const SpanningCounts crowded = wrappingCounts(6, fits, 6);
    ASSERT_EQ(crowded.spanning.size(), alone.spanning.size());
    for (std::size_t k = 0; k < alone.spanning.size(); ++k) {
        EXPECT_EQ(crowded.spanning[k].decimal(), alone.spanning[k].decimal()) << "k = " << k;
    }
    EXPECT_GT(wrappingBytesEstimate(9), wrappingBytesEstimate(8));
}

}  // namespace
