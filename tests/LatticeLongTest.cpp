// The lattices' trials against every configuration of the grids that take seconds to enumerate.

#include "LatticeExact.h"
#include "analysis/SizeCrossings.h"
#include "analysis/Wrapping.h"
#include "base/KnownThresholds.h"

#include <cstddef>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(LatticeLong, OpenTrialsAgreeWithEveryConfigurationOfLargerGrids) {
    for (const lattice_exact::Case& c : {lattice_exact::Case{LatticeKind::square, Model::bond, 4},
                                         lattice_exact::Case{LatticeKind::cubic, Model::site, 3}}) {
        SCOPED_TRACE(lattice_exact::describe(c));
        lattice_exact::expectOpenTrialsMatch(c, 100000);
    }
}

}  // namespace

namespace {

// Each lattice and model's threshold from --estimate-pc's estimator on small tori, within four
// of its errors of the known value (the README has the precise runs).
TEST(LatticeLong, EstimatesFindTheKnownThresholds) {
    struct Known {
        LatticeKind lattice;
        Model model;
        std::vector<int> sizes;
    };
    const Known cases[] = {
        {LatticeKind::square, Model::bond, {16, 32, 64}},
        {LatticeKind::triangular, Model::site, {16, 32, 64}},
        {LatticeKind::triangular, Model::bond, {16, 32, 64}},
        {LatticeKind::honeycomb, Model::site, {16, 32, 64}},
        {LatticeKind::honeycomb, Model::bond, {16, 32, 64}},
        {LatticeKind::cubic, Model::site, {8, 16, 32}},
        {LatticeKind::cubic, Model::bond, {8, 16, 32}},
    };
    for (const Known& c : cases) {
        SCOPED_TRACE(lattice_exact::describe({c.lattice, c.model, c.sizes.back()}));
        std::vector<StudyResult> runs;
        for (const int n : c.sizes) {
            StudySettings settings;
            settings.n = n;
            settings.trials = 20000;
            settings.seed = 21;
            settings.threads = 4;
            settings.boundary = Boundary::periodic;
            settings.lattice = c.lattice;
            settings.model = c.model;
            runs.push_back(runStudy(settings));
        }
        std::vector<std::pair<int, const StudyResult*>> sizes;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            sizes.emplace_back(c.sizes[i], &runs[i]);
        }
        // At the torus's own R where it is known (a wrong shape's value would miss p_c by many
        // errors), else from successive sizes; and those crossings beside it as its check.
        const ThresholdEstimate e = estimateOnTorus(c.lattice, c.model, sizes, 20, false);
        const double known = knownThreshold(c.lattice, c.model);
        ASSERT_GT(e.pc.error, 0);
        EXPECT_LT(e.pc.error, 2e-3);
        EXPECT_NEAR(e.pc.mean, known, 4 * e.pc.error);
        EXPECT_EQ(e.sizeCrossings, c.lattice == LatticeKind::cubic);
        if (e.sizeCheck) {
            EXPECT_NEAR(e.sizeCheck->pc.mean, known, 4 * e.sizeCheck->pc.error);
        }
    }
}

}  // namespace
