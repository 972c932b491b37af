// Long statistical checks that the opening order is uniform: symmetries a biased order breaks,
// the mean threshold against an independent shuffle, correlations of neighbouring sites, and
// the exact laws of small grids.

#include "Models.h"
#include "analysis/ThresholdStatistics.h"
#include "engine/Study.h"
#include "engine/ThresholdTrials.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <random>
#include <thread>
#include <utility>
#include <vector>

namespace {

int allThreads() {
    return static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
}

// Mean and standard error of a sample.
struct Sample {
    double sum = 0;
    double squares = 0;
    double count = 0;

    void add(double x) {
        sum += x;
        squares += x * x;
        count += 1;
    }
    double mean() const { return sum / count; }
    double error() const {
        const double m = mean();
        return std::sqrt((squares / count - m * m) / (count - 1));
    }
};

// P(Binomial(cells, p) >= k) for k = 0 .. cells + 1: a trial that first wraps at k open sites
// counts as wrapped at p with this weight.
std::vector<double> binomialTail(int cells, double p) {
    std::vector<double> tail(static_cast<std::size_t>(cells) + 2, 0);
    for (int k = cells; k >= 0; --k) {
        const double log = std::lgamma(cells + 1.0) - std::lgamma(k + 1.0) -
                           std::lgamma(cells - k + 1.0) + k * std::log(p) +
                           (cells - k) * std::log1p(-p);
        tail[static_cast<std::size_t>(k)] = tail[static_cast<std::size_t>(k) + 1] + std::exp(log);
    }
    return tail;
}

// On the torus the square's symmetry makes wrapping horizontally and vertically equally likely
// at every p, and either equally likely to come first. Paired per trial, the differences must
// be zero within four standard errors; a Feistel order on row and column bits failed here by
// up to 13 of them at 16 a side.
TEST(OrderLong, TorusWrapsAlikeHorizontallyAndVertically) {
    const double pc = 0.592746;
    const std::pair<int, std::int64_t> runs[] = {
        {8, 4'000'000}, {12, 4'000'000}, {16, 4'000'000}, {32, 1'000'000}, {64, 250'000}};
    for (const auto& [n, trials] : runs) {
        SCOPED_TRACE("n = " + std::to_string(n));
        const StudyResult r = runStudy({n, trials, 1600 + static_cast<std::uint64_t>(n),
                                        allThreads(), Boundary::periodic, false, 101});
        const std::vector<double> tail = binomialTail(n * n, pc);
        Sample atThreshold;
        Sample first;
        for (std::size_t t = 0; t < r.wrapH.size(); ++t) {
            const auto h = static_cast<std::size_t>(r.wrapH[t]);
            const auto v = static_cast<std::size_t>(r.wrapV[t]);
            atThreshold.add(tail[h] - tail[v]);
            first.add(h < v ? 1.0 : h > v ? -1.0 : 0.0);
        }
        EXPECT_NEAR(atThreshold.mean(), 0, 4 * atThreshold.error()) << "R_h - R_v at p_c";
        EXPECT_NEAR(first.mean(), 0, 4 * first.error()) << "P(h first) - P(v first)";
    }
}

// Trials of two sizes under one seed are independent: their keys depend on the size. With
// keys of the index alone the same stream opened the first cells of 16 and 17 a side at
// nearly the same places, and the counts were correlated by 0.014 (20 standard errors at
// 2 million trials). Pearson's r of independent samples has the standard error 1 / sqrt(T).
TEST(OrderLong, SizesUnderOneSeedAreUncorrelated) {
    constexpr std::int64_t trials = 1'000'000;
    const std::pair<int, int> pairs[] = {{16, 17}, {32, 64}};
    for (const auto& [a, b] : pairs) {
        SCOPED_TRACE(std::to_string(a) + " against " + std::to_string(b));
        const std::vector<int> x = runTrials({a, trials, 2718, allThreads()});
        const std::vector<int> y = runTrials({b, trials, 2718, allThreads()});
        Sample sx;
        Sample sy;
        double products = 0;
        for (std::size_t t = 0; t < x.size(); ++t) {
            sx.add(x[t]);
            sy.add(y[t]);
            products += static_cast<double>(x[t]) * y[t];
        }
        const double covariance = products / trials - sx.mean() * sy.mean();
        const double sdx = sx.error() * std::sqrt(trials - 1.0);
        const double sdy = sy.error() * std::sqrt(trials - 1.0);
        EXPECT_NEAR(covariance / (sdx * sdy), 0, 4 / std::sqrt(static_cast<double>(trials)));
    }
}

// The trial of an independent program: a std::shuffle order from mt19937_64 opened into a
// plain union-find with virtual top and bottom sites.
class ShuffleReference {
public:
    explicit ShuffleReference(int side)
        : n(side),
          order(static_cast<std::size_t>(side) * side),
          parent(static_cast<std::size_t>(side) * side + 2),
          open(order.size()) {}

    int run(std::mt19937_64& random) {
        const int cells = n * n;
        std::iota(order.begin(), order.end(), 0);
        std::shuffle(order.begin(), order.end(), random);
        std::iota(parent.begin(), parent.end(), 0);
        std::fill(open.begin(), open.end(), false);
        for (int k = 0; k < cells; ++k) {
            const int s = order[static_cast<std::size_t>(k)];
            const int row = s / n;
            const int col = s % n;
            open[static_cast<std::size_t>(s)] = true;
            if (row == 0) {
                join(s, cells);
            }
            if (row == n - 1) {
                join(s, cells + 1);
            }
            const std::pair<bool, int> neighbours[] = {
                {row > 0, s - n}, {row < n - 1, s + n}, {col > 0, s - 1}, {col < n - 1, s + 1}};
            for (const auto& [inside, other] : neighbours) {
                if (inside && open[static_cast<std::size_t>(other)]) {
                    join(s, other);
                }
            }
            if (root(cells) == root(cells + 1)) {
                return k + 1;
            }
        }
        return cells;
    }

private:
    int n;
    std::vector<int> order;
    std::vector<int> parent;
    std::vector<bool> open;

    int root(int a) {
        while (parent[static_cast<std::size_t>(a)] != a) {
            a = parent[static_cast<std::size_t>(a)] =
                parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(a)])];
        }
        return a;
    }
    void join(int a, int b) { parent[static_cast<std::size_t>(root(a))] = root(b); }
};

// The open 16 x 16 grid's mean threshold, ours against the independent program's, each from
// ten million trials, where the Feistel order was about 9 standard errors off.
TEST(OrderLong, SixteenMeanAgreesWithAnIndependentShuffle) {
    const int n = 16;
    const std::int64_t trials = 10'000'000;
    const std::vector<int> ours = runTrials({n, trials, 16, allThreads()});
    const ThresholdSummary s = summarize(ours, n);

    const int threads = allThreads();
    std::vector<Sample> parts(static_cast<std::size_t>(threads));
    std::vector<std::thread> workers;
    workers.reserve(static_cast<std::size_t>(threads));
    for (int w = 0; w < threads; ++w) {
        workers.emplace_back([&, w] {
            std::mt19937_64 random(977 + static_cast<std::uint64_t>(w));
            ShuffleReference reference(n);
            for (std::int64_t t = w; t < trials; t += threads) {
                parts[static_cast<std::size_t>(w)].add(reference.run(random) /
                                                       static_cast<double>(n * n));
            }
        });
    }
    for (std::thread& w : workers) {
        w.join();
    }
    Sample theirs;
    for (const Sample& part : parts) {
        theirs.sum += part.sum;
        theirs.squares += part.squares;
        theirs.count += part.count;
    }
    const double ourError = *s.stddev / std::sqrt(static_cast<double>(trials));
    EXPECT_NEAR(s.mean, theirs.mean(), 4 * std::hypot(ourError, theirs.error()));
    // The spread too: the deviations' standard errors are about s / sqrt(2 T) each.
    const double theirDeviation = theirs.error() * std::sqrt(theirs.count);
    EXPECT_NEAR(*s.stddev, theirDeviation,
                4 * std::hypot(*s.stddev, theirDeviation) / std::sqrt(2.0 * trials));
}

// Where a site and its right or lower neighbour come in the order: for a uniform order their
// positions have correlation -1 / (cells - 1) exactly, along rows and columns alike.
TEST(OrderLong, NeighboursPositionsAreUncorrelated) {
    for (const int n : {16, 17}) {
        SCOPED_TRACE("n = " + std::to_string(n));
        const int cells = n * n;
        const double centre = (cells - 1) / 2.0;
        const double variance = (static_cast<double>(cells) * cells - 1) / 12.0;
        Sample across;
        Sample down;
        Sample difference;
        std::vector<double> position(static_cast<std::size_t>(cells));
        for (std::uint64_t t = 0; t < 40000; ++t) {
            ShuffledOrder order = trialOrder(n, 17, t);
            for (int k = 0; k < cells; ++k) {
                position[order.next()] = k - centre;
            }
            double h = 0;
            double v = 0;
            const auto side = static_cast<std::size_t>(n);
            for (std::size_t r = 0; r < side; ++r) {
                for (std::size_t c = 0; c + 1 < side; ++c) {
                    h += position[r * side + c] * position[r * side + c + 1];
                    v += position[c * side + r] * position[(c + 1) * side + r];
                }
            }
            const double pairs = n * (n - 1.0) * variance;
            across.add(h / pairs);
            down.add(v / pairs);
            difference.add((h - v) / pairs);
        }
        const double expected = -1.0 / (cells - 1);
        EXPECT_NEAR(across.mean(), expected, 4 * across.error());
        EXPECT_NEAR(down.mean(), expected, 4 * down.error());
        EXPECT_NEAR(difference.mean(), 0, 4 * difference.error());
    }
}

// The chance that a uniformly random order spans within k openings, for k = 0 .. n*n.
std::vector<double> exactSpanningByCount(int n) {
    const std::vector<std::uint64_t> spanning = model::spanningByCount(n);
    std::vector<double> fraction;
    const int cells = n * n;
    for (int k = 0; k <= cells; ++k) {
        const double all = std::round(std::exp(std::lgamma(cells + 1.0) - std::lgamma(k + 1.0) -
                                               std::lgamma(cells - k + 1.0)));
        fraction.push_back(static_cast<double>(spanning[static_cast<std::size_t>(k)]) / all);
    }
    return fraction;
}

// With many trials the number of openings at percolation follows the exact law of a uniformly
// random order (Pearson's chi-square, far above its 99.99th percentile).
TEST(OrderLong, SmallGridCountsFollowTheExactLaw) {
    for (const int n : {3, 4, 5}) {
        SCOPED_TRACE("n = " + std::to_string(n));
        const std::vector<double> exact = exactSpanningByCount(n);
        const std::int64_t trials = 2'000'000;
        const std::vector<int> counts =
            runTrials({n, trials, 300 + static_cast<std::uint64_t>(n), allThreads()});
        std::vector<double> tally(exact.size(), 0);
        for (const int c : counts) {
            tally[static_cast<std::size_t>(c)] += 1;
        }
        double chi2 = 0;
        int categories = 0;
        for (std::size_t k = 1; k < exact.size(); ++k) {
            const double expected = (exact[k] - exact[k - 1]) * static_cast<double>(trials);
            if (expected > 0) {
                chi2 += (tally[k] - expected) * (tally[k] - expected) / expected;
                ++categories;
            } else {
                EXPECT_EQ(tally[k], 0) << "impossible count " << k;
            }
        }
        const double df = categories - 1;
        EXPECT_LT(chi2, df + 6 * std::sqrt(2 * df)) << "chi-square on " << df << " degrees";
    }
}

}  // namespace
