#include "analysis/SizeCrossings.h"
#include "analysis/ThresholdEstimate.h"
#include "analysis/TorusWrapping.h"
#include "engine/Study.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

constexpr double pi = 3.14159265358979323846;

// The square torus: Newman and Ziff's closed forms of Pinson's values (Phys. Rev. E 64, 016706,
// 2001, eqs. 13-15), R_e = 1 - [th3(e^(-3pi/8)) th3(e^(-8pi/3)) - th3(e^(-3pi/2))
// th3(e^(-2pi/3))] / (2 eta(e^(-2pi))^2) and R_1 = [3 th3(e^(-6pi)) + th3(e^(-2pi/3)) -
// 4 th3(e^(-8pi/3))] / (sqrt(6) eta(e^(-2pi))^2), evaluated to 30 digits apart from this code;
// and their published nine decimals, where R_h = R_e - R_1 and R_b = R_e - 2 R_1 were taken
// from R_e and R_1 already rounded, so carry one unit more in the last place.
TEST(TorusWrapping, SquareTorusIsNewmanAndZiffs) {
    const TorusWrapping w = torusWrapping({0, 1});
    EXPECT_NEAR(w.either, 0.690473724570168677, 1e-13);
    EXPECT_NEAR(w.horizontalOnly, 0.169415435321346889, 1e-13);
    EXPECT_NEAR(w.either, 0.690473725, 5e-10);
    EXPECT_NEAR(w.horizontalOnly, 0.169415435, 5e-10);
    EXPECT_NEAR(w.horizontal, 0.521058290, 1.5e-9);
    EXPECT_NEAR(w.both, 0.351642855, 1.5e-9);
    EXPECT_NEAR(w.horizontal, w.vertical, 1e-14);
    EXPECT_NEAR(w.horizontal - w.both, w.horizontalOnly, 1e-14)
        << "no diagonal class wraps one way";
}

// What holds for every torus: wrapping either way is one way or the other, less both; the torus
// C / (Z + tau Z) is the same for tau + 1 (classes relabelled, the winding along y kept) and,
// turned a quarter, for -1/tau (x and y swapped); and the cross and the dual's cross are the
// rest, so no probability is negative or above 1.
TEST(TorusWrapping, HoldsTheTorusSymmetries) {
    for (const std::complex<double> tau : {std::complex<double>(0, 1),
                                           {0, 2},
                                           {0, 0.5},
                                           {0.3, 0.8},
                                           {-0.5, std::sqrt(3.0) / 2},
                                           {0, std::sqrt(3.0)},
                                           {0.1, 5}}) {
        SCOPED_TRACE(testing::Message() << tau);
        const TorusWrapping w = torusWrapping(tau);
        EXPECT_NEAR(w.either, w.horizontal + w.vertical - w.both, 1e-13);
        for (const double r : {w.either, w.horizontal, w.vertical, w.both, w.cross}) {
            EXPECT_GT(r, 0);
            EXPECT_LT(r, 1);
        }
        const TorusWrapping shifted = torusWrapping(tau + 1.0);
        EXPECT_NEAR(shifted.either, w.either, 1e-12);
        EXPECT_NEAR(shifted.vertical, w.vertical, 1e-12);
        EXPECT_NEAR(shifted.cross, w.cross, 1e-12);
        // -1/tau turns the periods (1, tau) into (1, -1/tau), that is (-tau, 1) scaled: what
        // wound along x now winds along y.
        const TorusWrapping turned = torusWrapping(-1.0 / tau);
        EXPECT_NEAR(turned.either, w.either, 1e-12);
        EXPECT_NEAR(turned.horizontal, w.vertical, 1e-12);
        EXPECT_NEAR(turned.vertical, w.horizontal, 1e-12);
        EXPECT_NEAR(turned.both, w.both, 1e-12);
    }
}

// The engine's tori: the triangular lattice's is the hexagonal torus, whose three shortest
// classes, (1, 0), (0, 1) and (1, 1), are alike by its six-fold symmetry (so R_b takes in one of
// them); the honeycomb's is a rectangle sqrt(3) times as high as wide, which wraps along the
// short x far more often; the square's is the square.
TEST(TorusWrapping, EngineToriAreTheLatticesShapes) {
    const TorusWrapping tri = torusWrapping(*torusShape(LatticeKind::triangular));
    const TorusWrapping hexagon = torusWrapping(std::polar(1.0, pi / 3));
    EXPECT_NEAR(tri.either, hexagon.either, 1e-12);
    EXPECT_NEAR(tri.horizontal, tri.vertical, 1e-12);
    EXPECT_NEAR(tri.horizontal - tri.both, tri.horizontalOnly, 1e-12)
        << "(1, 0) alone winds along x and not along y";
    // (1, 1) as likely as (1, 0); the other diagonal classes, (1, -1) the likeliest, 0.3 %.
    EXPECT_GT(tri.both - tri.cross, tri.horizontalOnly);
    EXPECT_LT(tri.both - tri.cross, tri.horizontalOnly + 0.003);
    EXPECT_NEAR(tri.either, 0.683946587, 1e-9);
    const TorusWrapping honeycomb = torusWrapping(*torusShape(LatticeKind::honeycomb));
    EXPECT_NEAR(honeycomb.either, 0.743991807, 1e-9);
    EXPECT_GT(honeycomb.horizontal, 2 * honeycomb.vertical);
    EXPECT_NEAR(torusWrapping(*torusShape(LatticeKind::square)).either, 0.690473725, 5e-10);
    EXPECT_FALSE(torusShape(LatticeKind::cubic));
    for (const std::complex<double> tau : {std::complex<double>(0, 0.01), {0, 30}, {0, -1}}) {
        EXPECT_THROW(torusWrapping(tau), std::invalid_argument) << tau;
    }
}

// Fits with no degree of freedom say so: no chi-square, a warning; two sizes' one crossing is no
// extrapolation (no slope), and the crossings of successive sizes, correlated, never claim a
// chi-square or a fit's own error.
TEST(TorusWrapping, EstimatesSayWhatTheirFitsCannot) {
    const auto studies = [](LatticeKind lattice, const std::vector<int>& ns) {
        std::vector<StudyResult> runs;
        for (const int n : ns) {
            StudySettings s{n, 400, 5, 2, Boundary::periodic, false, 2};
            s.lattice = lattice;
            runs.push_back(runStudy(s));
        }
        return runs;
    };
    const auto estimate = [](LatticeKind lattice, const std::vector<int>& ns,
                             const std::vector<StudyResult>& runs, bool correction) {
        std::vector<std::pair<int, const StudyResult*>> sizes;
        for (std::size_t i = 0; i < ns.size(); ++i) {
            sizes.emplace_back(ns[i], &runs[i]);
        }
        return estimateOnTorus(lattice, Model::site, sizes, 20, correction);
    };
    struct Case {
        LatticeKind lattice;
        std::vector<int> sizes;
        bool correction;
        int degrees;
        bool slope;
    };
    for (const Case& c : {Case{LatticeKind::cubic, {4, 6}, false, 0, false},
                          Case{LatticeKind::cubic, {4, 6, 8}, false, 0, true},
                          Case{LatticeKind::cubic, {4, 6, 8, 10}, false, 1, true},
                          Case{LatticeKind::triangular, {8, 12}, false, 0, true},
                          Case{LatticeKind::triangular, {8, 12, 16}, true, 0, true},
                          Case{LatticeKind::triangular, {8, 12, 16}, false, 1, true}}) {
        SCOPED_TRACE(testing::Message() << c.sizes.size() << " sizes, lattice "
                                        << static_cast<int>(c.lattice) << ", " << c.correction);
        const std::vector<StudyResult> runs = studies(c.lattice, c.sizes);
        const ThresholdEstimate e = estimate(c.lattice, c.sizes, runs, c.correction);
        EXPECT_EQ(e.degreesOfFreedom, c.degrees);
        EXPECT_EQ(e.slope.has_value(), c.slope);
        EXPECT_EQ(e.sizeCrossings, c.lattice == LatticeKind::cubic);
        EXPECT_GT(e.pc.error, 0);
        if (e.sizeCrossings) {
            EXPECT_FALSE(e.chiSquare || e.fitError);
            EXPECT_FALSE(e.sizeCheck);
        } else {
            EXPECT_EQ(e.chiSquare.has_value(), c.degrees > 0);
            EXPECT_TRUE(e.fitError);
            EXPECT_EQ(e.target, torusWrapping(*torusShape(c.lattice)).either);
            ASSERT_TRUE(e.sizeCheck);
            EXPECT_EQ(e.sizeCheck->crossings.size(), c.sizes.size() - 1);
        }
        // The known R's fit also warns of sizes below those it serves.
        EXPECT_EQ(e.warning.has_value(), c.degrees == 0 || !e.sizeCrossings)
            << e.warning.value_or("");
        if (c.degrees == 0) {
            EXPECT_NE(e.warning->find(c.slope ? "no degree of freedom" : "one crossing"),
                      std::string::npos)
                << *e.warning;
        }
    }
    // The correction's exponent is known in two dimensions only: refused, not left out.
    const std::vector<int> cubic = {4, 6, 8};
    const std::vector<StudyResult> runs = studies(LatticeKind::cubic, cubic);
    EXPECT_THROW(estimate(LatticeKind::cubic, cubic, runs, true), std::invalid_argument);
}

}  // namespace
