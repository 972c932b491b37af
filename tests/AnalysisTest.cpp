#include "analysis/Fit.h"
#include "analysis/ThresholdEstimate.h"
#include "analysis/ThresholdStatistics.h"
#include "analysis/TrialAllocation.h"
#include "analysis/Wrapping.h"
#include "arguments/Limits.h"
#include "engine/Study.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

// sum_{k >= c} B(cells, k, p), straight from the binomial formula.
double tailProbability(int cells, int c, double p) {
    // Each term is formed from logarithms, with lgamma(m + 1) as ln m!, which avoids large
    // factorials. p must lie strictly between 0 and 1, since at the ends a zero count times an
    // infinite logarithm is NaN. A c of 0 or less gives the whole sum, 1, and a c above cells
    // gives 0. For 2 cells, c = 1 and p = 0.5 the sum is 0.5 + 0.25 = 0.75.
    double sum = 0;
    for (int k = std::max(c, 0); k <= cells; ++k) {
        sum +=
            std::exp(std::lgamma(cells + 1.0) - std::lgamma(k + 1.0) -
                     std::lgamma(cells - k + 1.0) + k * std::log(p) + (cells - k) * std::log1p(-p));
    }
    return sum;
}

// A value is shown to the place of its error's second significant digit.
TEST(Precision, FollowsTheError) {
    const std::pair<Estimate, std::string> cases[] = {
        {{2.048512, 0.0064}, "2.0485 +- 0.0064"},
        {{0.592746213, 0.0000071}, "0.5927462 +- 0.0000071"},
        {{0.59274621, 0.00996}, "0.593 +- 0.010"},  // rounds up to three digits: one fewer
        {{0.1234, 0.0995}, "0.12 +- 0.10"},
        {{0.1234, 0.095}, "0.123 +- 0.095"},
        {{348912.4, 3245.2}, "348912 +- 3245"},  // never above the units
        {{0.5, 0}, "0.500000 +- 0.000000"},      // no error: the decimals asked
        {{0.5, std::nan("")}, "0.500000 +- nan"},
    };
    for (const auto& [value, shown] : cases) {
        EXPECT_EQ(withError(value), shown);
    }
    ThresholdSummary summary;
    summary.mean = 0.5927462;
    EXPECT_EQ(meanDecimals(summary), 6) << "one trial";
    summary.ci95 = {{summary.mean - 1.96 * 7.1e-6, summary.mean + 1.96 * 7.1e-6}};
    EXPECT_EQ(meanDecimals(summary), 7);
}

TEST(CurveErrors, AreTheSpreadOfEachTrialsConvolvedIndicator) {
    // Counts with repeats, below and above any window, on a 5 x 5 grid.
    std::vector<int> counts = {3, 9, 9, 12, 12, 12, 14, 17, 20, 25, 25};
    // The estimate searches the counts as a sorted range, so the order must hold even if the list
    // above is edited.
    std::sort(counts.begin(), counts.end());
    const int cells = 25;
    for (const double p : {0.05, 0.3, 0.5, 0.62, 0.9}) {
        std::vector<double> own;
        own.reserve(counts.size());
        for (const int c : counts) {
            // A trial that first spans at c open cells spans at p with the probability that at
            // least c of the 25 are open.
            own.push_back(tailProbability(cells, c, p));
        }
        double mean = 0;
        for (const double v : own) {
            mean += v / static_cast<double>(own.size());
        }
        double squares = 0;
        for (const double v : own) {
            squares += (v - mean) * (v - mean);
        }
        // Dividing by t - 1 gives the sample variance of one trial's value, and dividing by t
        // again gives the variance of their mean.
        const auto t = static_cast<double>(own.size());
        const Estimate e = convolvedEstimate(counts, cells, p);
        EXPECT_NEAR(e.mean, mean, 1e-12) << "p = " << p;
        EXPECT_NEAR(e.error, std::sqrt(squares / (t - 1) / t), 1e-12) << "p = " << p;
    }
    // A single trial has no spread to measure; the error must be 0 and not the NaN of 0 / 0.
    EXPECT_EQ(convolvedEstimate({12}, cells, 0.5).error, 0.0) << "one trial";
}

// The galloping search the convolutions walk their windows with is upper_bound from any start:
// counts in runs of repeats of every length up to 70, from every position, for every k.
TEST(CurveErrors, WindowWalkFindsWhatUpperBoundFinds) {
    std::vector<int> counts;
    for (int value = 0; value < 70; ++value) {
        // 37 and 71 share no factor, so the 70 values get 70 different run lengths in scattered
        // order: none for 0, 37 for 1, 3 for 2. Value 0 is therefore absent, which tests a search
        // for a missing value.
        counts.insert(counts.end(), static_cast<std::size_t>((value * 37) % 71), value);
    }
    for (std::size_t from = 0; from <= counts.size(); from += 7) {
        const auto start = counts.begin() + static_cast<std::ptrdiff_t>(from);
        // From below the smallest value to above the largest, so the answers include the start
        // itself and the end.
        for (std::int64_t k = -1; k <= 71; ++k) {
            ASSERT_EQ(firstAbove(start, counts.end(), k) - counts.begin(),
                      std::upper_bound(start, counts.end(), k) - counts.begin())
                << "from " << from << ", k = " << k;
        }
    }
}

// The errors the trials report against the spread of the figure over independent runs: over
// `runs` runs the sample deviation of the figure has a relative error of about 1/sqrt(2 runs),
// 0.11 for 40, so 0.35 is over three of them.
TEST(CurveErrors, MatchTheSpreadOfIndependentRuns) {
    struct Case {
        const char* figure;
        Boundary boundary;
        int n;
        int at;  // p = at / 100
    };
    const Case cases[] = {{"R", Boundary::open, 8, 58},
                          {"R_b", Boundary::periodic, 8, 62},
                          {"R_e", Boundary::periodic, 12, 55},
                          {"P", Boundary::open, 8, 60},
                          {"chi", Boundary::periodic, 8, 55}};
    constexpr int runs = 40;
    constexpr std::int64_t trials = 400;
    for (const Case& c : cases) {
        const std::string figure = c.figure;
        const bool observable = figure == "P" || figure == "chi";
        std::vector<double> values;
        double reported = 0;
        for (int run = 0; run < runs; ++run) {
            // A seed of its own makes each run independent of the others. The 101 grid points put
            // p = at / 100 at index at, which is how the observables are looked up below.
            const StudySettings settings{c.n, trials,     1000 + static_cast<std::uint64_t>(run),
                                         2,   c.boundary, observable,
                                         101};
            const StudyResult r = runStudy(settings);
            const double p = c.at / 100.0;
            const auto i = static_cast<std::size_t>(c.at);
            Estimate e;
            if (figure == "P" || figure == "chi") {
                e = figure == "P" ? r.largest.at(i) : r.chi.at(i);
            } else if (figure == "R") {
                // The spans come in trial order and have to be sorted before they are convolved.
                std::vector<int> sorted = r.spans;
                std::sort(sorted.begin(), sorted.end());
                e = convolvedEstimate(sorted, static_cast<std::int64_t>(c.n) * c.n, p);
            } else {
                const WrappingCurve w = wrappingCurve(r, c.n, std::vector<double>{p});
                e = figure == "R_b" ? Estimate{w.both[0], w.bothError[0]}
                                    : Estimate{w.either[0], w.eitherError[0]};
            }
            values.push_back(e.mean);
            // The reported error varies from run to run as well, so its average over the runs is
            // what the spread is compared with.
            reported += e.error / runs;
        }
        double mean = 0;
        for (const double v : values) {
            mean += v / runs;
        }
        double squares = 0;
        for (const double v : values) {
            squares += (v - mean) * (v - mean);
        }
        const double spread = std::sqrt(squares / (runs - 1));
        EXPECT_GT(reported, 0) << figure;
        EXPECT_NEAR(spread / reported, 1.0, 0.35)
            << figure << " of " << c.n << " x " << c.n << " at p = " << c.at / 100.0 << ": spread "
            << spread << ", reported " << reported;
    }
}

TEST(PList, ReadsListsAndRanges) {
    struct Case {
        const char* text;
        std::vector<double> ps;
    };
    // The lists are compared with exact equality. Adding 0.1 three times gives 0.30000000000000004
    // in doubles, so a range has to yield the same double as the literal 0.3.
    const Case accepted[] = {
        {"0.5", {0.5}},
        {"0,1", {0, 1}},
        {".5,0.5927,1e-3", {0.5, 0.5927, 0.001}},
        {"0.6,0.5", {0.6, 0.5}},           // in the order given
        {"0.1:0.3:0.1", {0.1, 0.2, 0.3}},  // the range's drift rounded away, TO reached
        {"0.5:0.5:0.1", {0.5}},
        {"0:1:0.25", {0, 0.25, 0.5, 0.75, 1}},
        {"0.58:0.6:0.007", {0.58, 0.587, 0.594}},  // not beyond TO
    };
    for (const Case& c : accepted) {
        EXPECT_EQ(limits::checkPList(c.text), std::optional<std::vector<double>>(c.ps)) << c.text;
    }
    // Among these are empty items, signs, spaces, hexadecimal, values above 1, a TO below FROM,
    // steps of zero or less and ranges with too few or too many parts. The last is well formed but
    // would hold ten million and one values.
    for (const char* refused :
         {"", ",", "0.5,,0.6", "+0.5", " 0.5", "0.5 ", "inf", "nan", "0x1p-1", "1.0000001", "-0",
          "0.6:0.5:0.1", "0:1:0", "0:1:-0.1", "0:1", "0:1:0.1:3", "0:2:0.5", "0:1:1e-7"}) {
        EXPECT_EQ(limits::checkPList(refused), std::nullopt) << "'" << refused << "'";
    }
    // From 0 to 0.999999 in millionths is exactly 1000000 values, both ends counted.
    EXPECT_EQ(limits::checkPList("0:0.999999:0.000001")->size(), limits::maxPValues);
    EXPECT_EQ(limits::checkPList("0:1:0.000001"), std::nullopt) << "one more than that";
    EXPECT_TRUE(limits::pValuesHold({0, 0.5, 1}));
    EXPECT_FALSE(limits::pValuesHold({}));
    EXPECT_FALSE(limits::pValuesHold({0.5, 1.5}));
}

TEST(PList, ObservablesAtThePAskedAreTheGridsToTheBit) {
    for (const Boundary boundary : {Boundary::open, Boundary::periodic}) {
        // Five grid points are 0, 0.25, 0.5, 0.75 and 1, so the p asked for below sit at grid
        // indices 3, 1, 2 and 3. The second study also differs in its threads and its number of
        // grid points, neither of which may change a bit of the results.
        const StudyResult grid = runStudy({10, 40, 3, 1, boundary, true, 5});
        StudySettings asked{10, 40, 3, 3, boundary, true, 2};
        asked.at = {0.75, 0.25, 0.5, 0.75};  // any order, repeats kept
        const StudyResult r = runStudy(asked);
        ASSERT_EQ(r.p, asked.at);
        const std::size_t from[] = {3, 1, 2, 3};
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(r.largest[i].mean, grid.largest[from[i]].mean);
            EXPECT_EQ(r.largest[i].error, grid.largest[from[i]].error);
            EXPECT_EQ(r.chi[i].mean, grid.chi[from[i]].mean);
            EXPECT_EQ(r.chi[i].error, grid.chi[from[i]].error);
        }
    }
}

TEST(WeightedFit, IsTheHandComputedLine) {
    // Weights 1, 1, 1/4: S = 9/4, Sx = 3/2, Sy = 5, Sxx = 2, Sxy = 5, so a = 10/9, b = 5/3,
    // var a = Sxx / (S Sxx - Sx^2) = 8/9, var b = 1, and chi-square 1/9.
    const LinearFit fit = weightedLine({0, 1, 2}, {1, 3, 4}, {1, 1, 2});
    EXPECT_NEAR(fit.coefficients[0], 10.0 / 9, 1e-12);
    EXPECT_NEAR(fit.coefficients[1], 5.0 / 3, 1e-12);
    EXPECT_NEAR(fit.errors[0], std::sqrt(8.0 / 9), 1e-12);
    EXPECT_NEAR(fit.errors[1], 1.0, 1e-12);
    EXPECT_NEAR(fit.chiSquare, 1.0 / 9, 1e-12);
    EXPECT_EQ(fit.degreesOfFreedom, 1);
    // Residuals are observed less fitted, not divided by the errors: 4 - 40/9 = -4/9 here.
    EXPECT_NEAR(fit.residuals[2], 4 - (10.0 / 9 + 2 * 5.0 / 3), 1e-12);
    // With both points at x = 1, S Sxx - Sx^2 = 2 * 2 - 2^2 = 0 and no slope exists, so the fit
    // must throw and not divide by it.
    EXPECT_THROW(weightedLine({1, 1}, {2, 3}, {1, 1}), std::invalid_argument) << "one x twice";
    EXPECT_THROW(weightedLine({1}, {2}, {1}), std::invalid_argument) << "too few points";
}

TEST(WeightedFit, RecoversTheFiniteSizeFormWithItsCorrection) {
    // Exact p(N) = p_c + a N^(-11/4) + b N^(-17/4): the fit gives back p_c, a and b though the
    // basis spans eight decades.
    const double pc = 0.5927460508;
    std::vector<std::vector<double>> rows;
    std::vector<double> p;
    for (const int n : {8, 16, 32, 64, 128}) {
        const double x = std::pow(n, -11.0 / 4);
        const double z = std::pow(n, -17.0 / 4);
        rows.push_back({1, x, z});
        p.push_back(pc + 0.3 * x - 2.5 * z);
    }
    const LinearFit fit = weightedFit(rows, p, std::vector<double>(5, 1e-5));
    EXPECT_NEAR(fit.coefficients[0], pc, 1e-12);
    EXPECT_NEAR(fit.coefficients[1], 0.3, 1e-7);
    EXPECT_NEAR(fit.coefficients[2], -2.5, 1e-6);
    EXPECT_NEAR(fit.chiSquare, 0, 1e-9);
    EXPECT_EQ(fit.degreesOfFreedom, 2);
}

// The allotted trials reach the error at no more CPU than any other split a search over the
// shares finds; every size keeps its fewest; and what cannot be allotted is refused.
TEST(TrialAllocation, ReachesTheErrorAtTheLeastCpu) {
    // A crossing's variance a trial as N^(-3/2), its cost as N^2, as on the square torus.
    const FitExponents square = defaultExponents(LatticeKind::square);
    std::vector<SizeCost> sizes;
    for (const int n : {32, 64, 128, 256}) {
        sizes.push_back({n, 0.4 * std::pow(n, -1.5), 1e-8 * n * n});
    }
    const auto cost = [&](const std::vector<double>& trials) {
        double seconds = 0;
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            seconds += trials[i] * sizes[i].secondsPerTrial;
        }
        return seconds;
    };
    for (const bool correction : {false, true}) {
        SCOPED_TRACE(correction);
        const double target = 1e-6;
        const std::vector<std::int64_t> allotted =
            trialsForError(sizes, correction, square, target, 1000);
        std::vector<double> trials(allotted.begin(), allotted.end());
        EXPECT_LE(interceptError(sizes, correction, square, trials), target * (1 + 1e-6));
        for (const double t : trials) {
            EXPECT_GE(t, 1000);
        }
        // Every split on a grid of shares, scaled to the target: none is cheaper.
        double best = std::numeric_limits<double>::infinity();
        const int steps = 24;
        for (int a = 0; a <= steps; ++a) {
            for (int b = 0; a + b <= steps; ++b) {
                for (int c = 0; a + b + c <= steps; ++c) {
                    const std::vector<double> share = {a + 0.01, b + 0.01, c + 0.01,
                                                       steps - a - b - c + 0.01};
                    std::vector<double> split(4);
                    for (std::size_t i = 0; i < 4; ++i) {
                        split[i] = share[i] / cost({1, 1, 1, 1}) * 1e12;
                    }
                    // The error falls as one over the root of a common scale.
                    const double ratio = interceptError(sizes, correction, square, split) / target;
                    for (double& t : split) {
                        t *= ratio * ratio;
                    }
                    best = std::min(best, cost(split));
                }
            }
        }
        EXPECT_LE(cost(trials), best * 1.001);
        EXPECT_GT(cost(trials), best * 0.5) << "the search is near the optimum";
    }
    const std::vector<SizeCost> two = {sizes[0], sizes[1]};
    EXPECT_THROW(trialsForError(two, true, square, 1e-6, 1), std::invalid_argument)
        << "too few sizes";
    std::vector<SizeCost> silent = sizes;
    silent[1].trialVariance = 0;
    EXPECT_THROW(trialsForError(silent, false, square, 1e-6, 1), std::invalid_argument);
    EXPECT_THROW(trialsForError(sizes, false, square, 0, 1), std::invalid_argument);
}

}  // namespace
