#include "core/Percolation.h"
#include "engine/CostGrowth.h"
#include "engine/ThresholdTrials.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// A trial run straight on the library: open in the trial's order, ask after each opening.
CostTrial direct(int n, bool compression, std::uint64_t seed, std::uint64_t index) {
    ShuffledOrder order = trialOrder(n, seed, index);
    Percolation grid(n, false, compression);
    do {
        const auto cell = static_cast<int>(order.next());
        grid.doOpen(cell / n, cell % n);
    } while (!grid.percolates());
    CostTrial t;
    t.compares = grid.uf.compareCount;
    t.opened = grid.openCount;
    t.longestPath = grid.uf.longestPathUF();
    return t;
}

TEST(CostGrowth, ATrialCountsWhatTheLibraryCounts) {
    for (const bool compression : {false, true}) {
        for (const int n : {8, 16, 33}) {
            SCOPED_TRACE(testing::Message() << "n " << n << " compression " << compression);
            for (std::uint64_t i = 0; i < 4; ++i) {
                const CostTrial t = runCostTrial(n, compression, 99, i, 1e9);
                const CostTrial d = direct(n, compression, 99, i);
                EXPECT_EQ(t.compares, d.compares);
                EXPECT_EQ(t.opened, d.opened);
                EXPECT_EQ(t.longestPath, d.longestPath);
                EXPECT_FALSE(t.overBudget);
            }
        }
    }
    // Compression costs less per opened cell on a grid this size.
    EXPECT_LT(runCostTrial(64, true, 5, 0, 1e9).compares,
              runCostTrial(64, false, 5, 0, 1e9).compares);
}

TEST(CostGrowth, SeriesAreMeansOfTheTrialsWhateverTheThreads) {
    const CostSettings settings{32, 6, 42, 3, 1e9};
    const std::vector<CostSeries> all = runCostGrowth(settings);
    ASSERT_EQ(all.size(), 2U);
    EXPECT_EQ(costSizes(32), (std::vector<int>{8, 16, 32}));
    for (const CostSeries& series : all) {
        SCOPED_TRACE(series.compression);
        ASSERT_EQ(series.sizes.size(), 3U);
        EXPECT_FALSE(series.stoppedAt);
        for (const CostSize& size : series.sizes) {
            double cost = 0;
            double path = 0;
            for (std::uint64_t i = 0; i < 6; ++i) {
                const CostTrial d = direct(size.n, series.compression, 42, i);
                cost += static_cast<double>(d.compares) / d.opened;
                path += d.longestPath;
            }
            EXPECT_DOUBLE_EQ(size.costPerCell, cost / 6);
            EXPECT_DOUBLE_EQ(size.longestPath, path / 6);
            EXPECT_GT(size.secondsPerTrial, 0);
        }
    }
    EXPECT_FALSE(all[0].compression);
    const std::vector<CostSeries> oneThread = runCostGrowth({32, 6, 42, 1, 1e9});
    for (std::size_t s = 0; s < 2; ++s) {
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(oneThread[s].sizes[i].costPerCell, all[s].sizes[i].costPerCell);
        }
    }
}

TEST(CostGrowth, ExponentIsTheLeastSquaresSlopeOnLogLog) {
    // Two points: the slope itself. Three on a line cost = 3 cells^0.5: exactly 0.5.
    EXPECT_FALSE(fittedExponent({}));
    EXPECT_FALSE(fittedExponent({{8, 2.0, 0, 0}}));
    const double two = *fittedExponent({{8, 2.0, 0, 0}, {16, 6.0, 0, 0}});
    EXPECT_NEAR(two, std::log(3.0) / std::log(4.0), 1e-12);
    std::vector<CostSize> line;
    for (const int n : {8, 16, 32}) {
        line.push_back({n, 3 * std::sqrt(static_cast<double>(n) * n), 0, 0});
    }
    EXPECT_NEAR(*fittedExponent(line), 0.5, 1e-12);
    // The sizes are evenly spaced on the log scale, so raising the middle point leaves the
    // slope alone and raising the last one steepens it.
    line[1].costPerCell *= 2;
    EXPECT_NEAR(*fittedExponent(line), 0.5, 1e-12);
    line[2].costPerCell *= 2;
    EXPECT_NEAR(*fittedExponent(line), 0.5 + std::log(2.0) / (2 * std::log(4.0)), 1e-12);
}

TEST(CostGrowth, ASeriesStopsAtTheFirstSizeOverBudget) {
    const std::vector<CostSeries> all = runCostGrowth({64, 2, 1, 2, 1e-12});
    for (const CostSeries& series : all) {
        EXPECT_TRUE(series.sizes.empty());
        ASSERT_TRUE(series.stoppedAt);
        EXPECT_EQ(*series.stoppedAt, 8);
    }
    // A trial over budget is abandoned part way on a grid large enough to check the clock.
    const CostTrial t = runCostTrial(512, false, 3, 0, 1e-12);
    EXPECT_TRUE(t.overBudget);
    EXPECT_LE(t.opened, 1024);
}

}  // namespace
