// Long statistical checks of the explorer against exact and published figures.

#include "Models.h"
#include "analysis/ThresholdStatistics.h"
#include "analysis/Wrapping.h"
#include "engine/Study.h"
#include "engine/ThresholdTrials.h"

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

TEST(ThresholdLong, LargeGridMeanIsNearTheKnownThreshold) {
    const std::vector<int> counts = runTrials({512, 2000, 7, allThreads()});
    EXPECT_NEAR(summarize(counts, 512).mean, 0.5927, 0.003);
}

TEST(ThresholdLong, FourByFourTorusAgreesWithExactEnumeration) {
    const int n = 4;
    const std::int64_t trials = 2000000;
    const model::WrappingLaw exact = model::wrappingLaw(n);
    const StudyResult r = runStudy({n, trials, 2025, allThreads(), Boundary::periodic, false, 101});
    const WrappingCurve curve = wrappingCurve(r, n, 21);
    for (std::size_t i = 0; i < curve.p.size(); ++i) {
        const double p = curve.p[i];
        const std::pair<double, const std::vector<double>*> checks[] = {
            {curve.horizontal[i], &exact.horizontal},
            {curve.either[i], &exact.either},
            {curve.both[i], &exact.both}};
        for (const auto& [got, law] : checks) {
            const double want = model::WrappingLaw::at(*law, p);
            EXPECT_NEAR(got, want, 4 * std::sqrt(want * (1 - want) / trials) + 1e-12)
                << "p = " << p;
        }
        // Horizontal and vertical are alike by symmetry.
        EXPECT_NEAR(curve.vertical[i], model::WrappingLaw::at(exact.horizontal, p),
                    4 * std::sqrt(0.25 / trials) + 1e-12);
    }
    double mean = 0;
    double squares = 0;
    for (const int k : r.spans) {
        mean += static_cast<double>(k) / trials;
        squares += static_cast<double>(k) * k / trials;
    }
    EXPECT_NEAR(mean, exact.meanFirstWrap(), 4 * std::sqrt((squares - mean * mean) / trials));
}

TEST(ThresholdLong, ObservablesMatchTheExactThreeByThreeAverages) {
    // P and chi at each p, from all 2^9 configurations, labelled.
    const int n = 3;
    const int cells = n * n;
    const std::int64_t trials = 1000000;
    for (const bool periodic : {false, true}) {
        SCOPED_TRACE(periodic ? "periodic" : "open");
        std::vector<double> largest(cells + 1), chi(cells + 1), all(cells + 1);
        for (std::uint32_t mask = 0; mask < (1U << cells); ++mask) {
            std::vector<bool> open(cells);
            int k = 0;
            for (int i = 0; i < cells; ++i) {
                open[i] = ((mask >> i) & 1U) != 0;
                k += open[i] ? 1 : 0;
            }
            const model::Clusters c = model::clusters(open, n, periodic);
            const double big = static_cast<double>(c.largest());
            all[k] += 1;
            largest[k] += big / cells;
            chi[k] += (static_cast<double>(c.sumOfSquares()) - big * big) / cells;
        }
        for (int k = 0; k <= cells; ++k) {
            largest[k] /= all[k];
            chi[k] /= all[k];
        }
        const StudyResult r = runStudy(
            {n, trials, 7, allThreads(), periodic ? Boundary::periodic : Boundary::open, true, 11});
        for (std::size_t i = 0; i < r.p.size(); ++i) {
            EXPECT_NEAR(r.largest[i].mean, model::WrappingLaw::at(largest, r.p[i]),
                        4 * r.largest[i].error + 1e-12)
                << "P at p = " << r.p[i];
            EXPECT_NEAR(r.chi[i].mean, model::WrappingLaw::at(chi, r.p[i]),
                        4 * r.chi[i].error + 1e-12)
                << "chi at p = " << r.p[i];
        }
    }
}

}  // namespace
