#include "analysis/ThresholdStatistics.h"
#include "core/Percolation.h"
#include "engine/ThresholdTrials.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

TEST(ThresholdTrials, CountsLieWhereAGridCanFirstPercolate) {
    // 1 x 1 percolates at its first opening; 2 x 2 needs a column, so 2 or 3 openings; an n x n
    // grid needs at least n.
    for (const int n : {1, 2, 5}) {
        SCOPED_TRACE(n);
        const std::vector<int> counts = runTrials({n, 200, 9, 2});
        for (const int c : counts) {
            EXPECT_GE(c, n);
            EXPECT_LE(c, n == 2 ? 3 : n * n);
        }
    }
    EXPECT_EQ(runTrials({1, 3, 0, 1}), (std::vector<int>{1, 1, 1}));
}

TEST(ThresholdTrials, ResultsDependOnTheSeedAloneNotTheThreads) {
    const std::vector<int> one = runTrials({16, 300, 42, 1});
    EXPECT_EQ(runTrials({16, 300, 42, 4}), one);
    EXPECT_EQ(runTrials({16, 300, 42, 300}), one);
    EXPECT_NE(runTrials({16, 300, 43, 4}), one);
    // A trial's result does not depend on how many trials run.
    const std::vector<int> fewer = runTrials({16, 100, 42, 3});
    EXPECT_EQ(fewer, std::vector<int>(one.begin(), one.begin() + 100));
}

TEST(ThresholdTrials, TheTrialOrderReplaysEachTrial) {
    // Opening the cells of trialOrder(n, seed, i) one by one percolates at trial i's count.
    const int n = 12;
    const std::vector<int> counts = runTrials({n, 20, 7, 2});
    for (int i = 0; i < 20; ++i) {
        ShuffledOrder order = trialOrder(n, 7, static_cast<std::uint64_t>(i));
        Percolation grid(n, false, false);
        int opened = 0;
        while (!grid.percolates()) {
            const auto cell = static_cast<int>(order.next());
            grid.doOpen(cell / n, cell % n);
            ++opened;
        }
        EXPECT_EQ(opened, counts[static_cast<std::size_t>(i)]) << "trial " << i;
    }
}

TEST(ThresholdTrials, ProgressCountsEveryTrial) {
    std::atomic<std::int64_t> done{0};
    runTrials({8, 57, 1, 3}, &done);
    EXPECT_EQ(done, 57);
}

TEST(ThresholdStatistics, SummaryUsesTheSampleDeviation) {
    const ThresholdSummary s = summarize({2, 3, 3}, 2);  // thresholds 0.5, 0.75, 0.75
    EXPECT_DOUBLE_EQ(s.mean, 2.0 / 3);
    ASSERT_TRUE(s.stddev && s.ci95);
    EXPECT_DOUBLE_EQ(*s.stddev, std::sqrt(1.0 / 48));
    const double half = 1.96 * std::sqrt(1.0 / 48) / std::sqrt(3.0);
    EXPECT_DOUBLE_EQ(s.ci95->first, 2.0 / 3 - half);
    EXPECT_DOUBLE_EQ(s.ci95->second, 2.0 / 3 + half);

    const ThresholdSummary one = summarize({7}, 3);
    EXPECT_DOUBLE_EQ(one.mean, 7.0 / 9);
    EXPECT_FALSE(one.stddev);
    EXPECT_FALSE(one.ci95);
}

TEST(ThresholdStatistics, CurveIsTheBinomialMixtureOfTheCounts) {
    // Counts 2 and 3 on a 2 x 2 grid: F(2) = 1/2, F(k >= 3) = 1.
    const auto curve = spanningCurve({2, 3}, 2, 5);
    ASSERT_EQ(curve.size(), 5U);
    for (const auto& [p, r] : curve) {
        const double q = 1 - p;
        const double exact = 0.5 * 6 * p * p * q * q + 4 * p * p * p * q + p * p * p * p;
        EXPECT_NEAR(r, exact, 1e-12) << "p = " << p;
    }
    EXPECT_DOUBLE_EQ(curve.front().first, 0);
    EXPECT_DOUBLE_EQ(curve.back().first, 1);
}

TEST(ThresholdStatistics, CurveOnALargeGridIsASharpMonotoneStep) {
    // Every trial percolating at half the cells of a 4096 x 4096 grid: R(p) is the chance that
    // Binomial(2^24, p) reaches 2^23, 1/2 at p = 1/2 and a step a few 1e-4 wide around it.
    const int n = 4096;
    const auto curve = spanningCurve(std::vector<int>(10, n * n / 2), n, 101);
    double previous = 0;
    for (const auto& [p, r] : curve) {
        EXPECT_GE(r, previous - 1e-12) << "p = " << p;
        previous = r;
    }
    EXPECT_NEAR(curve[50].second, 0.5, 1e-3);
    EXPECT_LT(curve[49].second, 1e-12);
    EXPECT_GT(curve[51].second, 1 - 1e-12);
    EXPECT_DOUBLE_EQ(curve[100].second, 1);
}

TEST(ThresholdStatistics, CurveStaysAProbabilityWhereItsWeightsRoundAboveOne) {
    // Every trial spanning at the first opening: R(p) is the sum of the binomial weights, 1,
    // which in floating point came out as 1 + 2e-16 at about one p in ten.
    for (const std::int64_t cells : {std::int64_t{32} * 32, std::int64_t{64} * 64}) {
        const CountHistogram all(std::vector<int>(10, 1));
        for (int i = 1; i <= 1000; ++i) {
            const double p = i / 1000.0;
            const Estimate r = convolvedEstimate(all, cells, p);
            EXPECT_LE(r.mean, 1.0) << "cells " << cells << ", p = " << p;
            EXPECT_GE(r.mean, 0.0) << "cells " << cells << ", p = " << p;
        }
    }
}

}  // namespace
