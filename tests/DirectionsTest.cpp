// Open rectangles spanning in both directions: the trials' laws against every configuration of
// small grids, the square grid's own sweep against the rectangle's, and the crossing formulas
// of the scaling limit (Cardy, Watts) with the grids at p_c approaching them.

#include "LatticeExact.h"
#include "analysis/CrossingFormulas.h"
#include "analysis/Directions.h"
#include "analysis/ThresholdStatistics.h"
#include "engine/Study.h"
#include "engine/ThresholdTrials.h"
#include "exact/LatticeCounts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

struct Spanning {
    bool topBottom = false;
    bool leftRight = false;
};

// Spanning of one configuration of a width x height grid (bit y * width + x open), by a
// flood fill from the open sites of the top row and of the left column.
Spanning spanningOf(std::uint64_t open, int width, int height) {
    const auto at = [&](int x, int y) {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
               static_cast<std::size_t>(x);
    };
    const auto isOpen = [&](int x, int y) {
        return ((open >> static_cast<unsigned>(y * width + x)) & 1U) != 0;
    };
    const auto reaches = [&](bool fromTop) {
        std::vector<bool> seen(static_cast<std::size_t>(width * height), false);
        std::vector<std::pair<int, int>> stack;
        for (int i = 0; i < (fromTop ? width : height); ++i) {
            const int x = fromTop ? i : 0;
            const int y = fromTop ? 0 : i;
            if (isOpen(x, y)) {
                seen[at(x, y)] = true;
                stack.emplace_back(x, y);
            }
        }
        while (!stack.empty()) {
            const auto [x, y] = stack.back();
            stack.pop_back();
            if (fromTop ? y == height - 1 : x == width - 1) {
                return true;
            }
            const int steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
            for (const auto& s : steps) {
                const int nx = x + s[0];
                const int ny = y + s[1];
                if (nx >= 0 && nx < width && ny >= 0 && ny < height && isOpen(nx, ny) &&
                    !seen[at(nx, ny)]) {
                    seen[at(nx, ny)] = true;
                    stack.emplace_back(nx, ny);
                }
            }
        }
        return false;
    };
    return {reaches(true), reaches(false)};
}

struct Laws {
    std::vector<double> topBottom, leftRight, either, both;
};

// For each k, the fraction of the configurations with k open sites that span each way.
Laws exactLaws(int width, int height) {
    const int cells = width * height;
    Laws laws{std::vector<double>(static_cast<std::size_t>(cells) + 1, 0.0), {}, {}, {}};
    laws.leftRight = laws.either = laws.both = laws.topBottom;
    for (std::uint64_t config = 0; config < (std::uint64_t{1} << cells); ++config) {
        const Spanning s = spanningOf(config, width, height);
        const auto k = static_cast<std::size_t>(__builtin_popcountll(config));
        laws.topBottom[k] += s.topBottom ? 1 : 0;
        laws.leftRight[k] += s.leftRight ? 1 : 0;
        laws.either[k] += s.topBottom || s.leftRight ? 1 : 0;
        laws.both[k] += s.topBottom && s.leftRight ? 1 : 0;
    }
    for (int k = 0; k <= cells; ++k) {
        const double all = lattice_exact::choose(cells, k);
        for (auto* law : {&laws.topBottom, &laws.leftRight, &laws.either, &laws.both}) {
            (*law)[static_cast<std::size_t>(k)] /= all;
        }
    }
    return laws;
}

StudySettings rectangle(int width, int height, std::int64_t trials, std::uint64_t seed) {
    StudySettings settings;
    settings.n = height;
    settings.width = width;
    settings.directions = true;
    settings.trials = trials;
    settings.seed = seed;
    settings.threads = 4;
    return settings;
}

TEST(Directions, TrialsFollowTheLawOfEveryConfiguration) {
    struct Shape {
        int width;
        int height;
    };
    for (const Shape shape : {Shape{3, 3}, Shape{4, 4}, Shape{2, 3}, Shape{3, 4}, Shape{4, 2},
                              Shape{1, 3}, Shape{5, 1}}) {
        SCOPED_TRACE(std::to_string(shape.width) + " x " + std::to_string(shape.height));
        const Laws laws = exactLaws(shape.width, shape.height);
        const StudyResult r = runStudy(rectangle(shape.width, shape.height, 20000, 21));
        {
            SCOPED_TRACE("top to bottom");
            lattice_exact::expectLaw(r.spans, laws.topBottom);
        }
        {
            SCOPED_TRACE("left to right");
            lattice_exact::expectLaw(r.spansLR, laws.leftRight);
        }
        {
            SCOPED_TRACE("either way");
            lattice_exact::expectLaw(spanEitherCounts(r), laws.either);
        }
        {
            SCOPED_TRACE("both ways");
            lattice_exact::expectLaw(spanBothCounts(r), laws.both);
        }
        if (shape.width != shape.height) {
            // The case tells the directions apart: their laws differ somewhere.
            EXPECT_NE(laws.topBottom, laws.leftRight);
        }
    }
}

// Square bonds and triangular sites on rectangles: top to bottom as their exact counts of the
// W x H grid give it (exact/LatticeCounts.h, itself checked against every configuration), and
// left to right as those of the H x W grid (the lattices are symmetric under (x, y) -> (y, x)).
TEST(Directions, BondsAndTriangularSitesFollowTheirExactCounts) {
    struct Shape {
        LatticeKind lattice;
        Model model;
        int width;
        int height;
    };
    for (const Shape& shape : {Shape{LatticeKind::square, Model::bond, 3, 2},
                               Shape{LatticeKind::square, Model::bond, 2, 4},
                               Shape{LatticeKind::square, Model::bond, 4, 4},
                               Shape{LatticeKind::triangular, Model::site, 3, 4},
                               Shape{LatticeKind::triangular, Model::site, 5, 2},
                               Shape{LatticeKind::triangular, Model::site, 1, 3}}) {
        SCOPED_TRACE(std::string(latticeName(shape.lattice)) + " " + modelName(shape.model) + " " +
                     std::to_string(shape.width) + " x " + std::to_string(shape.height));
        const auto law = [&](int width, int height) {
            const SpanningCounts counts = latticeCounts(shape.lattice, shape.model, width, height);
            const int elements = static_cast<int>(counts.spanning.size()) - 1;
            std::vector<double> given;
            for (int k = 0; k <= elements; ++k) {
                given.push_back(counts.spanning[static_cast<std::size_t>(k)].toDouble() /
                                lattice_exact::choose(elements, k));
            }
            return given;
        };
        StudySettings settings = rectangle(shape.width, shape.height, 20000, 23);
        settings.lattice = shape.lattice;
        settings.model = shape.model;
        const StudyResult r = runStudy(settings);
        {
            SCOPED_TRACE("top to bottom");
            lattice_exact::expectLaw(r.spans, law(shape.width, shape.height));
        }
        {
            SCOPED_TRACE("left to right");
            lattice_exact::expectLaw(r.spansLR, law(shape.height, shape.width));
        }
    }
}

// A square grid on the rectangle's sweep opens the same order as on the lattice's own: the same
// top-to-bottom counts, and the same clusters, so P and chi to the bit; square sites and bonds,
// triangular sites.
TEST(Directions, SquareGridsAgreeWithTheSquareSweep) {
    struct Case {
        LatticeKind lattice;
        Model model;
        int n;
    };
    for (const Case& c :
         {Case{LatticeKind::square, Model::site, 1}, Case{LatticeKind::square, Model::site, 2},
          Case{LatticeKind::square, Model::site, 7}, Case{LatticeKind::square, Model::site, 16},
          Case{LatticeKind::square, Model::bond, 2}, Case{LatticeKind::square, Model::bond, 9},
          Case{LatticeKind::triangular, Model::site, 1},
          Case{LatticeKind::triangular, Model::site, 9}}) {
        const int n = c.n;
        SCOPED_TRACE(std::string(latticeName(c.lattice)) + " " + modelName(c.model) + " " +
                     std::to_string(n));
        StudySettings square;
        square.lattice = c.lattice;
        square.model = c.model;
        square.n = n;
        square.trials = 300;
        square.seed = 5;
        square.threads = 3;
        square.firstTrial = 40;
        StudySettings both = square;
        both.directions = true;
        EXPECT_EQ(runStudy(both).spans, runStudy(square).spans);
        both.width = n;
        both.directions = false;
        EXPECT_EQ(runStudy(both).spans, runStudy(square).spans);

        square.observables = true;
        square.points = 11;
        both.observables = true;
        both.points = 11;
        both.directions = true;
        const StudyResult a = runStudy(square);
        const StudyResult b = runStudy(both);
        EXPECT_EQ(b.spans, a.spans);
        ASSERT_EQ(b.largest.size(), a.largest.size());
        for (std::size_t i = 0; i < a.largest.size(); ++i) {
            EXPECT_EQ(b.largest[i].mean, a.largest[i].mean) << i;
            EXPECT_EQ(b.chi[i].mean, a.chi[i].mean) << i;
        }
    }
}

// With the observables every site opens, yet the first spanning counts stay those of the trial
// that stops once both are known.
TEST(Directions, ObservablesDoNotChangeTheCounts) {
    StudySettings settings = rectangle(9, 4, 200, 3);
    const StudyResult stopped = runStudy(settings);
    settings.observables = true;
    settings.points = 5;
    const StudyResult whole = runStudy(settings);
    EXPECT_EQ(whole.spans, stopped.spans);
    EXPECT_EQ(whole.spansLR, stopped.spansLR);
    EXPECT_DOUBLE_EQ(whole.largest.back().mean, 1.0);
}

TEST(CrossingFormulas, KnownValuesAndSymmetries) {
    // The square: by symmetry one of the two crossings happens, never both blocked.
    EXPECT_NEAR(crossRatio(1), 0.5, 1e-14);
    EXPECT_NEAR(cardyCrossing(1), 0.5, 1e-12);
    // A long rectangle: eta = 16 q - 128 q^2 + ... with the nome q = exp(-pi r).
    const double q = std::exp(-3.14159265358979323846 * 4);
    EXPECT_NEAR(crossRatio(4) / (16 * q - 128 * q * q), 1, 1e-7);
    // The series summed straight past eta = 1/2 against the turned rectangle's.
    for (const double r : {0.8, 0.6}) {
        SCOPED_TRACE(r);
        const double eta = crossRatio(r);
        ASSERT_GT(eta, 0.5);
        EXPECT_NEAR(crossRatio(1 / r), 1 - eta, 1e-12);
        EXPECT_NEAR(cardySeries(eta) + cardyCrossing(1 / r), 1, 1e-9);
        EXPECT_NEAR(wattsSeries(eta), wattsCrossing(1 / r), 1e-9);
    }
    // Watts' value for the square (0.3221), below Cardy's: crossing both ways implies each.
    EXPECT_NEAR(wattsCrossing(1), 0.3221, 2e-4);
    for (const double r : {0.25, 0.5, 1.0, 2.0, 4.0}) {
        EXPECT_LT(wattsCrossing(r), cardyCrossing(r));
        EXPECT_GT(wattsCrossing(r), 0);
    }
    EXPECT_LT(cardyCrossing(2), cardyCrossing(1.5));
}

constexpr double siteThreshold = 0.59274621;

// Left-right crossing at p_c of a grid `ratio` times as wide as high, with its error.
Estimate crossingAtThreshold(int width, int height, std::int64_t trials, bool both) {
    const StudyResult r = runStudy(rectangle(width, height, trials, 17));
    std::vector<int> counts = both ? spanBothCounts(r) : r.spansLR;
    std::sort(counts.begin(), counts.end());
    return convolvedEstimate(counts, std::int64_t{width} * height, siteThreshold);
}

// At p_c the crossings of r = 2 and r = 1/2 rectangles move toward Cardy's and Watts' values as
// the grid doubles. The corrections measured shrink at least as fast as 1/height (the long
// tests' three sizes fit that form), so what is left at the larger size is at most the change
// from the smaller one: the allowance beside four standard errors.
TEST(CrossingFormulas, GridsAtTheThresholdApproachThem) {
    for (const bool both : {false, true}) {
        for (const double r : {2.0, 0.5}) {
            SCOPED_TRACE(std::string(both ? "both ways" : "left to right") +
                         ", r = " + std::to_string(r));
            const double limit = both ? wattsCrossing(r) : cardyCrossing(r);
            const auto at = [&](int height) {
                return crossingAtThreshold(static_cast<int>(r * height), height, 20000, both);
            };
            const Estimate small = at(16);
            const Estimate large = at(32);
            const double noise = std::hypot(small.error, large.error);
            EXPECT_NEAR(large.mean, limit,
                        4 * large.error + std::abs(small.mean - large.mean) + 4 * noise)
                << "16: " << small.mean << ", 32: " << large.mean;
        }
    }
}

}  // namespace
