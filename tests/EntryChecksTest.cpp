// The library's entry points refuse what they cannot run, in every build: before these checks
// TrialRunner(-3) wrote outside its grid, and a negative trial count asked for 2^64 results.

#include "engine/ClusterSample.h"
#include "engine/Lattice.h"
#include "engine/Study.h"
#include "engine/ThresholdTrials.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>

namespace {

struct Refused {
    const char* what;
    std::function<void()> call;
    const char* message;  // part of the refusal
};

StudySettings study(int n) {
    StudySettings s;
    s.n = n;
    s.trials = 2;
    return s;
}

TEST(EntryChecks, BadArgumentsRaiseInvalidArgument) {
    const int cubicMost = trialSides(LatticeKind::cubic, Model::site).high;
    const Refused cases[] = {
        {"negative side", [] { TrialRunner runner(-3); }, "TrialRunner: the side on the square"},
        {"zero side", [] { TrialRunner runner(0); }, "from 1 to 46340, not 0"},
        {"one-row bond lattice", [] { TrialRunner runner(1, LatticeKind::square, Model::bond); },
         "(bond) must be from 2"},
        {"cubic beyond 32 bits",
         [=] { TrialRunner runner(cubicMost + 1, LatticeKind::cubic, Model::site); },
         "cubic lattice (site)"},
        {"order of a negative side", [] { trialOrder(-1, 0, 0); }, "trialOrder"},
        {"negative trials",
         [] {
             runTrials({8, -1, 0, 1});
         },
         "runTrials: the trials"},
        {"no thread",
         [] {
             runTrials({8, 4, 0, 0});
         },
         "runTrials: the threads"},
        {"one point",
         [] {
             StudySettings s = study(8);
             s.observables = true;
             s.points = 1;
             runStudy(s);
         },
         "the points must be 2 or more, not 1"},
        {"p above 1",
         [] {
             StudySettings s = study(8);
             s.at = {0.5, 1.5};
             runStudy(s);
         },
         "each p must be from 0 to 1"},
        {"p not a number",
         [] {
             StudySettings s = study(8);
             s.at = {std::nan("")};
             runStudy(s);
         },
         "each p must be from 0 to 1"},
        {"odd honeycomb torus",
         [] {
             StudySettings s = study(7);
             s.lattice = LatticeKind::honeycomb;
             s.boundary = Boundary::periodic;
             runStudy(s);
         },
         "honeycomb torus must be even, not 7"},
        {"negative study side", [] { runStudy(study(-3)); }, "runStudy: the side"},
        {"rectangle of honeycomb sites",
         [] {
             StudySettings s = study(8);
             s.width = 4;
             s.lattice = LatticeKind::honeycomb;
             runStudy(s);
         },
         "square sites or bonds, or triangular sites, on open boundaries"},
        {"rectangle of bonds one site wide",
         [] {
             StudySettings s = study(8);
             s.width = 1;
             s.model = Model::bond;
             runStudy(s);
         },
         "runStudy: the width must be 0 or from 2 to 46340, not 1"},
        {"negative width",
         [] {
             StudySettings s = study(8);
             s.width = -2;
             s.directions = true;
             runStudy(s);
         },
         "the width"},
        {"clusters at p 2",
         [] {
             ClusterSettings s;
             s.n = 8;
             s.trials = 1;
             s.ps = {2};
             sampleClusters(s);
         },
         "sampleClusters: each p"},
        {"clusters of the honeycomb lattice",
         [] {
             ClusterSettings s;
             s.n = 8;
             s.trials = 1;
             s.ps = {0.5};
             s.lattice = LatticeKind::honeycomb;
             sampleClusters(s);
         },
         "sampleClusters: the lattice and model must be square sites or bonds, or triangular "
         "sites, not honeycomb site"},
        {"bond clusters of one site",
         [] {
             ClusterSettings s;
             s.n = 1;
             s.trials = 1;
             s.ps = {0.5};
             s.model = Model::bond;
             sampleClusters(s);
         },
         "sampleClusters: "},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.call();
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST(EntryChecks, TheSmallestSidesRun) {
    EXPECT_EQ(TrialRunner(1).run(0, 0), 1);
    const int bond = TrialRunner(2, LatticeKind::square, Model::bond).run(0, 0);
    EXPECT_GE(bond, 1);
    EXPECT_LE(bond, 3);  // of a 2 x 2 grid's four bonds, the first vertical one spans
    EXPECT_TRUE(runTrials({8, 0, 0, 1}).empty());
}

}  // namespace
