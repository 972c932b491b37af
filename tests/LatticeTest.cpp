// Every lattice and model's trials against exact figures of small grids, found by brute force
// over every configuration: on open boundaries the spanning probability's coefficients (the
// chance that k open elements span) and the mean threshold, on the torus the chance of wrapping
// in any direction and along x.

#include "LatticeExact.h"
#include "engine/Lattice.h"
#include "engine/Study.h"
#include "engine/ThresholdTrials.h"

#include <gtest/gtest.h>

namespace {

using lattice_exact::Case;

const Case openCases[] = {
    {LatticeKind::square, Model::site, 3},     {LatticeKind::square, Model::site, 4},
    {LatticeKind::square, Model::bond, 3},     {LatticeKind::triangular, Model::site, 3},
    {LatticeKind::triangular, Model::site, 4}, {LatticeKind::triangular, Model::bond, 3},
    {LatticeKind::honeycomb, Model::site, 3},  {LatticeKind::honeycomb, Model::site, 4},
    {LatticeKind::honeycomb, Model::bond, 3},  {LatticeKind::honeycomb, Model::bond, 4},
    {LatticeKind::cubic, Model::site, 2},      {LatticeKind::cubic, Model::bond, 2},
};

TEST(Lattice, OpenTrialsAgreeWithEveryConfiguration) {
    for (const Case& c : openCases) {
        SCOPED_TRACE(lattice_exact::describe(c));
        lattice_exact::expectOpenTrialsMatch(c, 20000);
    }
}

const Case torusCases[] = {
    {LatticeKind::square, Model::site, 3},     {LatticeKind::square, Model::site, 4},
    {LatticeKind::square, Model::bond, 3},     {LatticeKind::triangular, Model::site, 3},
    {LatticeKind::triangular, Model::site, 4}, {LatticeKind::honeycomb, Model::site, 4},
    {LatticeKind::honeycomb, Model::bond, 2},  {LatticeKind::cubic, Model::site, 2},
};

TEST(Lattice, TorusTrialsAgreeWithEveryConfiguration) {
    for (const Case& c : torusCases) {
        SCOPED_TRACE(lattice_exact::describe(c));
        lattice_exact::expectTorusTrialsMatch(c, 20000);
    }
}

// With no bond open every site is a cluster of one; with every bond open, one cluster.
TEST(Lattice, BondObservablesStartFromSingleSites) {
    for (const LatticeKind lattice : {LatticeKind::square, LatticeKind::triangular,
                                      LatticeKind::honeycomb, LatticeKind::cubic}) {
        for (const Boundary boundary : {Boundary::open, Boundary::periodic}) {
            SCOPED_TRACE(lattice_exact::describe({lattice, Model::bond, 4}));
            StudySettings settings;
            settings.n = 4;
            settings.trials = 20;
            settings.boundary = boundary;
            settings.observables = true;
            settings.points = 3;
            settings.lattice = lattice;
            settings.model = Model::bond;
            const StudyResult r = runStudy(settings);
            const auto sites = static_cast<double>(latticeSites(lattice, 4));
            EXPECT_DOUBLE_EQ(r.largest.front().mean, 1 / sites);
            EXPECT_DOUBLE_EQ(r.chi.front().mean, (sites - 1) / sites);
            EXPECT_DOUBLE_EQ(r.largest.back().mean, 1.0);
            EXPECT_DOUBLE_EQ(r.chi.back().mean, 0.0);
            EXPECT_GT(r.largest[1].mean, 1 / sites);
            EXPECT_LT(r.largest[1].mean, 1.0);
        }
    }
}

TEST(Lattice, ElementCountsAreTheBondsTheReferenceLists) {
    for (const LatticeKind lattice : {LatticeKind::square, LatticeKind::triangular,
                                      LatticeKind::honeycomb, LatticeKind::cubic}) {
        for (const Boundary boundary : {Boundary::open, Boundary::periodic}) {
            for (const int n : {2, 4, 5, 6}) {
                if (lattice == LatticeKind::honeycomb && boundary == Boundary::periodic &&
                    n % 2 != 0) {
                    continue;
                }
                SCOPED_TRACE(lattice_exact::describe({lattice, Model::bond, n}));
                EXPECT_EQ(elementCount(lattice, Model::bond, boundary, n),
                          lattice_exact::referenceBonds(lattice, n, boundary));
            }
        }
    }
}

}  // namespace
