// Long checks of the exact counts: against every configuration at 5 x 5 (and square bonds at
// 4 x 4, triangular sites at 5 x 5), and against the
// explorer's Monte Carlo trials at 8 x 8, 10 x 10 and 12 x 12; on the torus, against every
// configuration at 5 x 5 and the explorer's periodic study at 6 x 6 and 8 x 8.

#include "LatticeExact.h"
#include "LatticeModels.h"
#include "Models.h"
#include "PublishedTotals.h"
#include "analysis/ThresholdStatistics.h"
#include "analysis/Wrapping.h"
#include "engine/Study.h"
#include "engine/ThresholdTrials.h"
#include "exact/ExactFigures.h"
#include "exact/LatticeCounts.h"
#include "exact/LatticeWrapping.h"
#include "exact/SpanningCounts.h"
#include "exact/WrappingCounts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

void expectEqual(const SpanningCounts& exact, const std::vector<std::uint64_t>& brute) {
    ASSERT_EQ(exact.spanning.size(), brute.size());
    for (std::size_t k = 0; k < brute.size(); ++k) {
        EXPECT_EQ(exact.spanning[k].decimal(), std::to_string(brute[k])) << "k = " << k;
    }
}

TEST(ExactLong, FiveByFiveEqualsEveryConfigurationCounted) {
    expectEqual(spanningCounts(5), model::spanningByCount(5));
}

// Square bonds at 4 x 4 (2^24 configurations) and triangular sites at 5 x 5 (2^25).
TEST(ExactLong, BondsAndTriangularSitesEqualEveryConfigurationCounted) {
    for (const auto& [lattice, model, n] : {std::tuple{LatticeKind::square, Model::bond, 4},
                                            std::tuple{LatticeKind::triangular, Model::site, 5}}) {
        SCOPED_TRACE(std::string(latticeName(lattice)) + " " + modelName(model));
        const std::vector<double> brute = model::spanningConfigurations(lattice, model, n);
        const SpanningCounts counts = latticeCounts(lattice, model, n, n);
        ASSERT_EQ(counts.spanning.size(), brute.size());
        for (std::size_t k = 0; k < brute.size(); ++k) {
            EXPECT_EQ(counts.spanning[k].toDouble(), brute[k]) << "k = " << k;
        }
    }
}

TEST(ExactLong, LargerSizesAddUpToThePublishedTotals) {
    for (const published::Total& total : published::spanningTotals) {
        if (total.n > 9) {
            published::expectSpanningTotal(total);
        }
    }
}

TEST(ExactLong, MonteCarloAgreesWithinFourStandardErrors) {
    const int threads = static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
    for (const int n : {8, 10, 12}) {
        SCOPED_TRACE("n = " + std::to_string(n));
        const ExactFigures exact =
            exactFigures(spanningCounts(n, std::numeric_limits<std::uint64_t>::max(), threads));
        const std::int64_t trials = 1'000'000;
        const std::vector<int> counts =
            runTrials({n, trials, 2200 + static_cast<std::uint64_t>(n), threads});
        const ThresholdSummary s = summarize(counts, n);
        EXPECT_NEAR(s.mean, exact.meanThreshold,
                    4 * *s.stddev / std::sqrt(static_cast<double>(trials)));
        EXPECT_NEAR(*s.stddev, exact.stddev, 4 * exact.stddev / std::sqrt(2.0 * trials));
        const auto curve = exactCurve(exact, 21);
        const auto sampled = spanningCurve(counts, n, 21);
        for (std::size_t i = 0; i < curve.size(); ++i) {
            const double r = curve[i].second;
            EXPECT_NEAR(sampled[i].second, r, 4 * std::sqrt(r * (1 - r) / trials) + 1e-12)
                << "p = " << curve[i].first;
        }
    }
}

TEST(ExactLong, FiveByFiveTorusEqualsEveryConfigurationCounted) {
    expectEqual(wrappingCounts(5), model::wrappingByCount(5));
}

// The first wrap either way of the explorer's periodic study: its mean, deviation and R_e.
TEST(ExactLong, TorusMonteCarloAgreesWithinFourStandardErrors) {
    const int threads = static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
    for (const int n : {6, 8}) {
        SCOPED_TRACE("n = " + std::to_string(n));
        const ExactFigures exact = exactFigures(wrappingCounts(n));
        const std::int64_t trials = 1'000'000;
        const StudyResult r = runStudy({n, trials, 3100 + static_cast<std::uint64_t>(n), threads,
                                        Boundary::periodic, false, 101});
        const ThresholdSummary s = summarize(r.spans, n);
        EXPECT_NEAR(s.mean, exact.meanThreshold,
                    4 * *s.stddev / std::sqrt(static_cast<double>(trials)));
        EXPECT_NEAR(*s.stddev, exact.stddev, 4 * exact.stddev / std::sqrt(2.0 * trials));
        const auto curve = exactCurve(exact, 21);
        const WrappingCurve sampled = wrappingCurve(r, n, 21);
        for (std::size_t i = 0; i < curve.size(); ++i) {
            const double want = curve[i].second;
            EXPECT_NEAR(sampled.either[i], want, 4 * std::sqrt(want * (1 - want) / trials) + 1e-12)
                << "p = " << curve[i].first;
        }
    }
}

// Square bonds (open 8 x 8, torus 5 x 5) and triangular sites (open 10 x 10, torus 6 x 6): the
// exact law of the elements open at the first span or wrap against 10^6 of the explorer's trials
// (lattice_exact::expectLaw: every k's fraction and the mean, within four standard errors).
TEST(ExactLong, BondsAndTriangularSitesMonteCarloAgreesWithinFourStandardErrors) {
    const int threads = static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
    for (const auto& [lattice, model, n, boundary] :
         {std::tuple{LatticeKind::square, Model::bond, 8, Boundary::open},
          std::tuple{LatticeKind::square, Model::bond, 5, Boundary::periodic},
          std::tuple{LatticeKind::triangular, Model::site, 10, Boundary::open},
          std::tuple{LatticeKind::triangular, Model::site, 6, Boundary::periodic}}) {
        SCOPED_TRACE(std::string(latticeName(lattice)) + " " + modelName(model) + " " +
                     std::to_string(n) + " " + boundaryName(boundary));
        const bool torus = boundary == Boundary::periodic;
        const ExactFigures exact = exactFigures(torus ? latticeWrappingCounts(lattice, model, n)
                                                      : latticeCounts(lattice, model, n, n));
        StudySettings settings;
        settings.n = n;
        settings.trials = 1'000'000;
        settings.seed = 4100 + static_cast<std::uint64_t>(n);
        settings.threads = threads;
        settings.boundary = boundary;
        settings.lattice = lattice;
        settings.model = model;
        // S(k) / C(E, k) in floating point may pass 1 by a rounding.
        std::vector<double> law;
        for (const double given : exact.spansGiven) {
            law.push_back(std::min(given, 1.0));
        }
        lattice_exact::expectLaw(runStudy(settings).spans, law);
    }
}

}  // namespace
