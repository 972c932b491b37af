#include "LatticeModels.h"
#include "Models.h"
#include "analysis/Exponents.h"
#include "engine/ClusterSample.h"
#include "engine/ThresholdTrials.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <tuple>
#include <vector>

namespace {

// The snapshots' figures from all 2^E configurations of the E sites or bonds, each weighted
// p^k (1 - p)^(E - k): per bin of s, n_s per site and the clusters' summed radius of gyration
// (the triangular lattice's sites at (x - y/2, y sqrt(3)/2)); the largest mass.
struct Exact {
    // Bin b holds sizes from 2^b to 2^(b+1) - 1. The largest grid enumerated here has 16 sites,
    // which falls in bin 4, so eight bins are enough.
    std::vector<double> perSite = std::vector<double>(8, 0.0);
    std::vector<double> clusters = std::vector<double>(8, 0.0);
    std::vector<double> radii = std::vector<double>(8, 0.0);
    double largest = 0;
};

Exact exactSnapshot(int n, double p, bool periodic, LatticeKind lattice = LatticeKind::square,
                    Model model = Model::site) {
    const int cells = n * n;
    // The elements a configuration opens: every site, or the bonds the lattice has.
    std::vector<std::size_t> elements;
    std::size_t slots = static_cast<std::size_t>(cells);
    if (model == Model::bond) {
        const std::vector<model::Bond> bonds = model::latticeBonds(lattice, n, periodic);
        slots = bonds.size();
        for (std::size_t i = 0; i < bonds.size(); ++i) {
            if (bonds[i].to >= 0) {
                elements.push_back(i);
            }
        }
    } else {
        for (std::size_t i = 0; i < slots; ++i) {
            elements.push_back(i);
        }
    }
    const int count = static_cast<int>(elements.size());
    Exact exact;
    for (std::uint32_t mask = 0; mask < (1U << count); ++mask) {
        std::vector<bool> open(slots);
        int k = 0;
        for (int i = 0; i < count; ++i) {
            open[elements[static_cast<std::size_t>(i)]] = ((mask >> i) & 1U) != 0;
            k += ((mask >> i) & 1U) != 0 ? 1 : 0;
        }
        const double weight = std::pow(p, k) * std::pow(1 - p, count - k);
        const model::Clusters c = model::latticeClusters(open, lattice, model, n, periodic);
        std::vector<double> sx(c.sizes.size()), sy(c.sizes.size()), sq(c.sizes.size());
        for (int i = 0; i < cells; ++i) {
            const int label = c.label[static_cast<std::size_t>(i)];
            if (label >= 0) {
                const int row = i / n;
                auto x = static_cast<double>(i % n);
                auto y = static_cast<double>(row);
                if (lattice == LatticeKind::triangular) {
                    x -= y / 2;
                    y *= std::sqrt(3.0) / 2;
                }
                sx[static_cast<std::size_t>(label)] += x;
                sy[static_cast<std::size_t>(label)] += y;
                sq[static_cast<std::size_t>(label)] += x * x + y * y;
            }
        }
        for (std::size_t l = 0; l < c.sizes.size(); ++l) {
            const auto s = static_cast<double>(c.sizes[l]);
            std::size_t b = 0;
            while ((2LL << b) <= c.sizes[l]) {
                ++b;
            }
            exact.perSite[b] += weight / cells / static_cast<double>(1LL << b);
            exact.clusters[b] += weight;
            const double mx = sx[l] / s;
            const double my = sy[l] / s;
            exact.radii[b] += weight * std::sqrt(std::max(0.0, sq[l] / s - mx * mx - my * my));
        }
        exact.largest += weight * static_cast<double>(c.largest());
    }
    return exact;
}

TEST(ClusterSample, MatchesEveryConfigurationOfSmallGrids) {
    struct Case {
        int n;
        bool periodic;
        double p;
        LatticeKind lattice = LatticeKind::square;
        Model model = Model::site;
    };
    const Case cases[] = {{3, false, 0.3},
                          {3, false, 0.6},
                          {4, false, 0.5927},
                          {4, true, 0.5927},
                          {4, true, 0.75},
                          {3, false, 0.5, LatticeKind::square, Model::bond},
                          {3, true, 0.4, LatticeKind::square, Model::bond},
                          {4, false, 0.5, LatticeKind::triangular, Model::site},
                          {4, true, 0.45, LatticeKind::triangular, Model::site}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(latticeName(c.lattice)) + " " + modelName(c.model) + " " +
                     std::to_string(c.n) + (c.periodic ? " torus" : " open") +
                     " at p = " + std::to_string(c.p));
        const Exact exact = exactSnapshot(c.n, c.p, c.periodic, c.lattice, c.model);
        const std::vector<ClusterSnapshot> sample =
            sampleClusters({c.n,
                            100000,
                            11,
                            4,
                            0,
                            {c.p},
                            c.periodic ? Boundary::periodic : Boundary::open,
                            c.lattice,
                            c.model});
        ASSERT_EQ(sample.size(), 1U);
        const ClusterSnapshot& s = sample.front();
        EXPECT_EQ(s.radii, !c.periodic);
        for (std::size_t b = 0; b < 8; ++b) {
            const double expected = exact.perSite[b];
            const double got = b < s.bins.size() ? s.bins[b].perSite.mean : 0.0;
            // A bin of rare clusters shows few of them, and their spread underestimates its
            // error: a Poisson count's spread from the exact mean bounds it from below (a
            // cluster of the bin adds at most 2^(b+1) / N^2 to the trial's value).
            const double most = std::ldexp(1.0, static_cast<int>(b) + 1) / (c.n * c.n);
            const double error = std::max(b < s.bins.size() ? s.bins[b].perSite.error : 0.0,
                                          std::sqrt(expected * most / 100000));
            EXPECT_NEAR(got, expected, 4.5 * error + 1e-12) << "bin " << b;
            if (!c.periodic && b < s.bins.size() && s.bins[b].clusters > 100) {
                // The pooled mean radius of a bin's clusters.
                EXPECT_NEAR(s.bins[b].radius.mean, exact.radii[b] / exact.clusters[b],
                            4.5 * s.bins[b].radius.error + 1e-12)
                    << "bin " << b;
            }
        }
        EXPECT_NEAR(s.largestMass.mean, exact.largest, 4.5 * s.largestMass.error);
    }
}

TEST(ClusterSample, SnapshotsDoNotDependOnTheThreads) {
    // The same trials on one thread and on five. The comparisons are exact, and floating-point
    // sums depend on their order, so the results have to be combined in an order that does not
    // follow the split.
    const ClusterSettings one{20, 300, 5, 1, 7, {0.4, 0.5927}, Boundary::open};
    ClusterSettings many = one;
    many.threads = 5;
    const std::vector<ClusterSnapshot> a = sampleClusters(one);
    const std::vector<ClusterSnapshot> b = sampleClusters(many);
    ASSERT_EQ(a.size(), 2U);
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Stops the test before the loop below could index past the shorter list.
        ASSERT_EQ(a[i].bins.size(), b[i].bins.size());
        for (std::size_t k = 0; k < a[i].bins.size(); ++k) {
            EXPECT_EQ(a[i].bins[k].perSite.mean, b[i].bins[k].perSite.mean);
            EXPECT_EQ(a[i].bins[k].perSite.error, b[i].bins[k].perSite.error);
            EXPECT_EQ(a[i].bins[k].radius.mean, b[i].bins[k].radius.mean);
        }
        EXPECT_EQ(a[i].largestMass.mean, b[i].largestMass.mean);
        EXPECT_EQ(a[i].largestRadius.error, b[i].largestRadius.error);
    }
}

TEST(ClusterSample, OpenSitesFollowTheBinomialLaw) {
    // Mean N^2 p and variance N^2 p (1 - p) over many trials' draws.
    const std::int64_t cells = 400;
    const double p = 0.37;
    double sum = 0;
    double squares = 0;
    constexpr int trials = 20000;
    for (std::uint64_t t = 0; t < trials; ++t) {
        // The key changes with t, so each trial makes a draw of its own.
        const auto k =
            static_cast<double>(snapshotOpenSites(trialKey(3, t, latticeShape(20)), 0, cells, p));
        sum += k;
        squares += k * k;
    }
    const double mean = sum / trials;
    // The expected mean is 148 and the variance 93.24, so the mean's standard error is about 0.068
    // and the tolerance 0.27. The relative error of the variance is about sqrt(2 / 20000) = 0.01,
    // which makes 0.05 roughly five of them.
    const double variance = squares / trials - mean * mean;
    const double expectedVariance = static_cast<double>(cells) * p * (1 - p);
    EXPECT_NEAR(mean, static_cast<double>(cells) * p, 4 * std::sqrt(expectedVariance / trials));
    EXPECT_NEAR(variance / expectedVariance, 1.0, 0.05);
    // At the ends of p nothing is left to chance: no site is open at 0 and all of them are at 1.
    EXPECT_EQ(snapshotOpenSites(3, 0, cells, 0.0), 0);
    EXPECT_EQ(snapshotOpenSites(3, 0, cells, 1.0), cells);
}

TEST(Exponents, FitTheirPowerLaws) {
    // M = 0.7 L^(91/48) with 1 % errors: d_f back, and its error 0.01 / (ln 2 sqrt(sum of
    // (k - 3/2)^2 = 5)) for ln L = ln 32 + k ln 2.
    std::vector<std::pair<int, Estimate>> masses;
    for (const int n : {32, 64, 128, 256}) {
        const double m = 0.7 * std::pow(n, exactFractalDimension);
        masses.push_back({n, {m, 0.01 * m}});
    }
    const auto df = fitFractalDimension(masses);
    ASSERT_TRUE(df);
    EXPECT_NEAR(df->exponent.mean, exactFractalDimension, 1e-12);
    EXPECT_NEAR(df->exponent.error, 0.01 / std::sqrt(5.0) / std::log(2.0), 1e-12);
    EXPECT_EQ(df->degreesOfFreedom, 2);
    EXPECT_FALSE(fitFractalDimension({{32, {100, 1}}})) << "one size";
}

// A snapshot whose bins hold n_s = A s^(-tau) (1 + b s^(-omega)) averaged over each bin's s by
// summing every s, with 1 % errors, bins of s doubling from 1 to 2^20 - 1.
ClusterSnapshot powerLaw(double tau, double b, double omega) {
    ClusterSnapshot snapshot;
    snapshot.largestMass = {1e7, 1};
    for (std::int64_t from = 1; from <= (1 << 19); from *= 2) {
        double sum = 0;
        for (std::int64_t s = from; s < 2 * from; ++s) {
            const auto x = static_cast<double>(s);
            sum += 0.3 * std::pow(x, -tau) * (1 + b * std::pow(x, -omega));
        }
        const double n = sum / static_cast<double>(from);
        snapshot.bins.push_back({from, 2 * from - 1, {n, 0.01 * n}, {}, 1});
    }
    return snapshot;
}

TEST(Exponents, MeanPowersAreTheSumsOverTheBins) {
    for (const auto& [from, to, x] :
         std::vector<std::tuple<std::int64_t, std::int64_t, double>>{{1, 1, 2.0},
                                                                     {5, 40, 2.05},
                                                                     {64, 127, 2.05},
                                                                     {256, 511, 1.0},
                                                                     {256, 9000, 1.0 + 1e-9},
                                                                     {1000, 200000, 2.846},
                                                                     {3, 70000, 0.5}}) {
        double sum = 0;
        for (std::int64_t s = from; s <= to; ++s) {
            sum += std::pow(static_cast<double>(s), -x);
        }
        const double mean = sum / static_cast<double>(to - from + 1);
        EXPECT_NEAR(meanPower(from, to, x) / mean, 1.0, 1e-13) << from << " to " << to << " " << x;
    }
}

TEST(Exponents, TauFitsRecoverTheirLawsAndShowTheWindowsBias) {
    // A pure power law: every fit gives tau back, the correction's b 0, and no chi-square.
    const ClusterSnapshot pure = powerLaw(exactTau, 0, tauCorrectionExponent);
    const TauFits fits = fitTaus(pure);
    ASSERT_TRUE(fits.plain && fits.corrected);
    EXPECT_NEAR(fits.plain->exponent.mean, exactTau, 1e-9);
    EXPECT_LT(fits.plain->chiSquare, 1e-12);
    EXPECT_EQ(fits.plain->from, tauSmallestSize);
    EXPECT_EQ(fits.plain->to, 524287) << "the last bin within a tenth of the largest cluster";
    EXPECT_EQ(fits.plain->degreesOfFreedom, 9);
    // Equal relative errors on bins ln 2 apart: tau's error 0.01 / (ln 2 sqrt(sum of (k - 5)^2
    // = 110)) for k = 0 .. 10, up to the bins' spread about their middles.
    EXPECT_NEAR(fits.plain->exponent.error, 0.01 / std::log(2.0) / std::sqrt(110.0), 1e-6);
    EXPECT_NEAR(fits.corrected->fit.exponent.mean, exactTau, 1e-9);
    EXPECT_NEAR(fits.corrected->amplitude.mean, 0, 1e-8);
    EXPECT_EQ(fits.corrected->fit.from, tauCorrectedSmallestSize);
    for (const ExponentFit& fit : fits.byWindow) {
        EXPECT_NEAR(fit.exponent.mean, exactTau, 1e-9) << "from " << fit.from;
    }

    // With the leading correction, b = -1.5: the corrected fit gives tau and b back; the plain
    // one falls short, by less the later its window starts, as the windows from each bin show.
    const ClusterSnapshot corrected = powerLaw(exactTau, -1.5, tauCorrectionExponent);
    const TauFits c = fitTaus(corrected);
    ASSERT_TRUE(c.plain && c.corrected);
    EXPECT_NEAR(c.corrected->fit.exponent.mean, exactTau, 1e-8);
    EXPECT_NEAR(c.corrected->amplitude.mean, -1.5, 1e-6);
    EXPECT_GT(c.corrected->amplitude.error, 0);
    EXPECT_DOUBLE_EQ(c.corrected->omega, 72.0 / 91.0);
    EXPECT_LT(c.corrected->fit.chiSquare, 1e-9);
    EXPECT_LT(c.plain->exponent.mean, exactTau - 0.001) << "biased from 256";
    EXPECT_GT(c.plain->chiSquare, 0.01);
    // n_s < 0 at s = 1 is no bin to fit; from each of the other 18 while three are left.
    ASSERT_EQ(c.byWindow.size(), 16U);
    EXPECT_EQ(c.byWindow.front().from, 2);
    for (std::size_t i = 1; i < c.byWindow.size(); ++i) {
        EXPECT_GT(c.byWindow[i].exponent.mean, c.byWindow[i - 1].exponent.mean)
            << "from " << c.byWindow[i].from;
        EXPECT_LT(c.byWindow[i].exponent.mean, exactTau);
    }

    // The window asked: its bins alone; too few bins, no fit.
    const TauFits narrow = fitTaus(corrected, {64, 4095});
    ASSERT_TRUE(narrow.plain && narrow.corrected);
    EXPECT_EQ(narrow.plain->from, 64);
    EXPECT_EQ(narrow.corrected->fit.to, 4095);
    EXPECT_EQ(narrow.corrected->fit.degreesOfFreedom, 3);
    EXPECT_NEAR(narrow.corrected->fit.exponent.mean, exactTau, 1e-8);
    EXPECT_EQ(narrow.byWindow.back().from, 512) << "512, 1024 and 2048";
    const TauFits three = fitTaus(corrected, {100, 2047});
    EXPECT_TRUE(three.plain) << "128, 256, 512, 1024: four bins";
    const TauFits two = fitTaus(corrected, {512, 2047});
    EXPECT_FALSE(two.plain) << "two bins";
    EXPECT_FALSE(two.corrected);
    EXPECT_FALSE(fitTauCorrected(corrected, {256, 2047})) << "three bins for three parameters";
    ClusterSnapshot small = corrected;
    small.largestMass = {1000, 1};
    EXPECT_FALSE(fitTau(small)) << "no bins between 256 and 100";
    // Bins without clusters hold nothing to fit.
    for (SizeBin& bin : small.bins) {
        bin.perSite = {};
    }
    small.largestMass = {1e7, 1};
    EXPECT_FALSE(fitTaus(small).plain);
    EXPECT_TRUE(fitTaus(small).byWindow.empty());
}

}  // namespace
