#include "analysis/Exponents.h"
#include "analysis/ThresholdEstimate.h"
#include "engine/ClusterSample.h"
#include "engine/Study.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

// The fitted exponents and threshold against the literature, each within four of its own
// errors: tau = 187/91 and d_f = 91/48 (den Nijs; Nienhuis), p_c = 0.592746051 (Jacobsen 2015).
namespace {

constexpr double knownThreshold = 0.592746050792;

int threads() {
    return static_cast<int>(std::max(1U, std::min(8U, std::thread::hardware_concurrency())));
}

TEST(ExponentsLong, TauAndTheFractalDimensionOnTheTorusAtTheThreshold) {
    std::vector<std::pair<int, Estimate>> masses;
    std::optional<ExponentFit> tau;
    for (const auto& [n, trials] : std::vector<std::pair<int, std::int64_t>>{
             {64, 8000}, {128, 4000}, {256, 2000}, {512, 800}}) {
        const std::vector<ClusterSnapshot> s =
            sampleClusters({n, trials, 91, threads(), 0, {0.592746}, Boundary::periodic});
        masses.emplace_back(n, s.front().largestMass);
        tau = fitTau(s.front());
    }
    ASSERT_TRUE(tau) << "the 512 x 512 torus has bins from s = 256";
    EXPECT_NEAR(tau->exponent.mean, exactTau, 4 * tau->exponent.error);
    const auto df = fitFractalDimension(masses);
    ASSERT_TRUE(df);
    EXPECT_NEAR(df->exponent.mean, exactFractalDimension, 4 * df->exponent.error);
    EXPECT_LT(df->chiSquare, 16.0) << "three degrees of freedom";
}

TEST(ExponentsLong, WeightedThresholdFitAndItsChecks) {
    std::vector<StudyResult> runs;
    for (const auto& [n, trials] :
         std::vector<std::pair<int, std::int64_t>>{{16, 400000}, {32, 200000}, {64, 100000}}) {
        runs.push_back(runStudy({n, trials, 17, threads(), Boundary::periodic, false, 2}));
    }
    const ThresholdEstimate e =
        estimateThreshold({{16, &runs[0]}, {32, &runs[1]}, {64, &runs[2]}}, 100, false);
    EXPECT_NEAR(e.pc.mean, knownThreshold, 4 * e.pc.error);
    ASSERT_TRUE(e.chiSquare && e.fitError);
    EXPECT_LT(*e.chiSquare, 12.0) << "one degree of freedom";
    // The jackknife and the fit's covariance agree on the error within their own uncertainty
    // (about 1/sqrt(2 groups) = 7 % for the jackknife).
    EXPECT_NEAR(e.pc.error / *e.fitError, 1.0, 0.35);
    ASSERT_EQ(e.checks.size(), 2U);
    for (const CrossingFit& check : e.checks) {
        EXPECT_NEAR(check.pc.mean, knownThreshold, 4 * check.pc.error) << check.observable;
    }
}

}  // namespace
