// Long statistical checks of the explorer against exact and published figures.

#include "Models.h"
#include "explorer/ThresholdStatistics.h"
#include "explorer/ThresholdTrials.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace {

int allThreads() {
    return static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
}

// Exact figures for the 4 x 4 grid from all 2^16 configurations: spanning[k] is the fraction
// of k-cell configurations that percolate, which is the chance that a uniformly random opening
// order percolates within k openings.
struct Exact4 {
    static constexpr int cells = 16;
    std::vector<double> spanning = std::vector<double>(cells + 1, 0);

    Exact4() {
        std::vector<double> configurations(cells + 1, 0);
        for (unsigned mask = 0; mask < (1U << cells); ++mask) {
            model::Cells open(4, std::vector<bool>(4, false));
            int k = 0;
            for (int c = 0; c < cells; ++c) {
                if ((mask >> c) & 1U) {
                    open[c / 4][c % 4] = true;
                    ++k;
                }
            }
            configurations[k] += 1;
            spanning[k] += model::percolates(open) ? 1 : 0;
        }
        for (int k = 0; k <= cells; ++k) {
            spanning[k] /= configurations[k];
        }
    }

    // E[K] / cells, with E[K] = sum over k of P(K > k).
    double meanThreshold() const {
        double expected = 0;
        for (int k = 0; k < cells; ++k) {
            expected += 1 - spanning[k];
        }
        return expected / cells;
    }

    double spanningProbability(double p) const {
        double r = 0;
        for (int k = 0; k <= cells; ++k) {
            r += std::exp(std::lgamma(cells + 1.0) - std::lgamma(k + 1.0) -
                          std::lgamma(cells - k + 1.0)) *
                 std::pow(p, k) * std::pow(1 - p, cells - k) * spanning[k];
        }
        return r;
    }
};

TEST(ThresholdLong, FourByFourAgreesWithExactEnumeration) {
    const Exact4 exact;
    const std::int64_t trials = 100000;
    const std::vector<int> counts = runTrials({4, trials, 2024, allThreads()});

    const ThresholdSummary summary = summarize(counts, 4);
    const double standardError = *summary.stddev / std::sqrt(static_cast<double>(trials));
    EXPECT_NEAR(summary.mean, exact.meanThreshold(), 4 * standardError)
        << "exact " << exact.meanThreshold();

    for (const auto& [p, r] : spanningCurve(counts, 4, 21)) {
        const double expected = exact.spanningProbability(p);
        // Each trial contributes a value in [0, 1] with mean R(p), so its variance is at most
        // R(1 - R).
        const double error = std::sqrt(expected * (1 - expected) / static_cast<double>(trials));
        EXPECT_NEAR(r, expected, 4 * error + 1e-12) << "p = " << p;
    }
}

TEST(ThresholdLong, FourByFourCountsFollowTheExactLaw) {
    // The opening order is a keyed pseudo-random permutation; with many trials the number of
    // openings at percolation must follow the law a uniformly random order gives exactly.
    const Exact4 exact;
    const std::int64_t trials = 2'000'000;
    const std::vector<int> counts = runTrials({4, trials, 31, allThreads()});
    std::vector<double> tally(Exact4::cells + 1, 0);
    for (const int c : counts) {
        tally[c] += 1;
    }
    double chi2 = 0;
    int categories = 0;
    for (int k = 1; k <= Exact4::cells; ++k) {
        const double expected = (exact.spanning[k] - exact.spanning[k - 1]) * trials;
        if (expected > 0) {
            chi2 += (tally[k] - expected) * (tally[k] - expected) / expected;
            ++categories;
        } else {
            EXPECT_EQ(tally[k], 0) << "impossible count " << k;
        }
    }
    const double df = categories - 1;
    EXPECT_LT(chi2, df + 6 * std::sqrt(2 * df)) << "chi-square on " << df << " degrees of freedom";
}

TEST(ThresholdLong, LargeGridMeanIsNearTheKnownThreshold) {
    const std::vector<int> counts = runTrials({512, 2000, 7, allThreads()});
    EXPECT_NEAR(summarize(counts, 512).mean, 0.5927, 0.003);
}

}  // namespace
