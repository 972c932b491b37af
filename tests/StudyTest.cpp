#include "Models.h"
#include "analysis/ThresholdStatistics.h"
#include "analysis/Wrapping.h"
#include "engine/Study.h"
#include "engine/ThresholdTrials.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

TEST(Study, OpenBoundariesCountTheSameTrialsAsTheExplorer) {
    const StudyResult r = runStudy({20, 50, 7, 3, Boundary::open, false, 101});
    EXPECT_EQ(r.spans, runTrials({20, 50, 7, 1}));
    EXPECT_TRUE(r.wrapH.empty());
    EXPECT_TRUE(r.largest.empty());
    // With observables every site is opened, and the counts stay the same.
    EXPECT_EQ(runStudy({20, 50, 7, 2, Boundary::open, true, 11}).spans, r.spans);
}

TEST(Study, PeriodicCountsAreTheFirstWrapsOfTheTrialOrder) {
    // Replayed with the breadth-first labelling after each opening.
    const int n = 6;
    const StudyResult r = runStudy({n, 30, 9, 4, Boundary::periodic, false, 101});
    for (std::uint64_t i = 0; i < 30; ++i) {
        ShuffledOrder order =
            trialOrder(latticeShape(n, LatticeKind::square, Model::site, Boundary::periodic), 9, i);
        std::vector<bool> open(static_cast<std::size_t>(n) * n, false);
        int h = 0;
        int v = 0;
        for (int k = 1; k <= n * n && (h == 0 || v == 0); ++k) {
            open[order.next()] = true;
            const model::Clusters c = model::clusters(open, n, true);
            h = h == 0 && c.wrapsHorizontally ? k : h;
            v = v == 0 && c.wrapsVertically ? k : v;
        }
        EXPECT_EQ(r.wrapH[i], h) << "trial " << i;
        EXPECT_EQ(r.wrapV[i], v) << "trial " << i;
        EXPECT_EQ(r.spans[i], std::min(h, v));
    }
    EXPECT_EQ(runStudy({n, 30, 9, 1, Boundary::periodic, true, 5}).wrapH, r.wrapH);
}

// Q(k) for one trial, by labelling after each opening: what the observables convolve.
struct Sequence {
    std::vector<double> largest;  // index k = open sites
    std::vector<double> chi;
};
Sequence labelledSequence(int n, std::uint64_t seed, std::uint64_t index, bool periodic) {
    ShuffledOrder order = trialOrder(latticeShape(n, LatticeKind::square, Model::site,
                                                  periodic ? Boundary::periodic : Boundary::open),
                                     seed, index);
    const double area = n * n;
    std::vector<bool> open(static_cast<std::size_t>(n) * n, false);
    Sequence s{{0.0}, {0.0}};
    for (int k = 1; k <= n * n; ++k) {
        open[order.next()] = true;
        const model::Clusters c = model::clusters(open, n, periodic);
        const double big = static_cast<double>(c.largest());
        s.largest.push_back(big / area);
        s.chi.push_back((static_cast<double>(c.sumOfSquares()) - big * big) / area);
    }
    return s;
}

double convolve(const std::vector<double>& q, std::int64_t cells, double p) {
    const BinomialWindow w = binomialWindow(cells, p);
    double total = 0;
    for (std::size_t i = 0; i < w.weights.size(); ++i) {
        total += w.weights[i] * q[static_cast<std::size_t>(w.first) + i];
    }
    return total;
}

TEST(Study, ObservablesConvolveEachTrialsClusterSizes) {
    for (const Boundary boundary : {Boundary::open, Boundary::periodic}) {
        SCOPED_TRACE(boundary == Boundary::open ? "open" : "periodic");
        const int n = 5;
        const int points = 21;
        const StudyResult one = runStudy({n, 1, 3, 1, boundary, true, points});
        const StudyResult two = runStudy({n, 2, 3, 2, boundary, true, points});
        const Sequence a = labelledSequence(n, 3, 0, boundary == Boundary::periodic);
        const Sequence b = labelledSequence(n, 3, 1, boundary == Boundary::periodic);
        ASSERT_EQ(one.p.size(), static_cast<std::size_t>(points));
        for (int i = 0; i < points; ++i) {
            const double p = static_cast<double>(i) / (points - 1);
            EXPECT_DOUBLE_EQ(one.p[i], p);
            const double la = convolve(a.largest, std::int64_t{n} * n, p);
            const double lb = convolve(b.largest, std::int64_t{n} * n, p);
            const double ca = convolve(a.chi, std::int64_t{n} * n, p);
            const double cb = convolve(b.chi, std::int64_t{n} * n, p);
            EXPECT_NEAR(one.largest[i].mean, la, 1e-12) << "p = " << p;
            EXPECT_NEAR(one.chi[i].mean, ca, 1e-12) << "p = " << p;
            EXPECT_EQ(one.largest[i].error, 0.0) << "no error from one trial";
            EXPECT_NEAR(two.largest[i].mean, (la + lb) / 2, 1e-12);
            EXPECT_NEAR(two.chi[i].mean, (ca + cb) / 2, 1e-12);
            // The standard error of two values is half their distance.
            EXPECT_NEAR(two.largest[i].error, std::abs(la - lb) / 2, 1e-9);
        }
        EXPECT_DOUBLE_EQ(one.largest.front().mean, 0.0);  // p = 0: nothing open
        EXPECT_DOUBLE_EQ(one.largest.back().mean, 1.0);   // p = 1: one cluster of every site
        EXPECT_NEAR(one.chi.back().mean, 0.0, 1e-12);
    }
}

TEST(Study, ObservablesDoNotDependOnTheThreads) {
    const StudyResult a = runStudy({12, 100, 5, 1, Boundary::periodic, true, 11});
    const StudyResult b = runStudy({12, 100, 5, 7, Boundary::periodic, true, 11});
    for (std::size_t i = 0; i < a.p.size(); ++i) {
        EXPECT_EQ(a.largest[i].mean, b.largest[i].mean);
        EXPECT_EQ(a.chi[i].error, b.chi[i].error);
    }
}

TEST(Study, KeptTrialValuesSumToTheSameEstimates) {
    StudySettings settings{9, 300, 2, 3, Boundary::periodic, true, 7};
    const StudyResult plain = runStudy(settings);
    settings.keepTrialValues = true;
    StudyResult kept = runStudy(settings);
    ASSERT_EQ(kept.trialLargest.size(), 300U * 7);
    // Trials 100 .. 299 alone give the tail of the kept values.
    StudySettings later = settings;
    later.firstTrial = 100;
    later.trials = 200;
    const StudyResult tail = runStudy(later);
    EXPECT_TRUE(
        std::equal(tail.trialChi.begin(), tail.trialChi.end(), kept.trialChi.begin() + 700));
    kept.largest.clear();
    kept.chi.clear();
    observablesFromTrials(kept, 300, 7);
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(kept.largest[i].mean, plain.largest[i].mean);
        EXPECT_EQ(kept.largest[i].error, plain.largest[i].error);
        EXPECT_EQ(kept.chi[i].mean, plain.chi[i].mean);
        EXPECT_EQ(kept.chi[i].error, plain.chi[i].error);
    }
}

TEST(Study, LargestClusterAgreesWithLabelledRandomConfigurations) {
    // P at p = 0.6 on 16 x 16: the sweep's canonical average against configurations drawn
    // site by site and labelled.
    const int n = 16;
    const double p = 0.6;
    const StudyResult r = runStudy({n, 2000, 11, 4, Boundary::open, true, 6});  // p = 0.6 is i = 3
    SplitMix64 random(99);
    const int samples = 4000;
    double sum = 0;
    double squares = 0;
    for (int s = 0; s < samples; ++s) {
        std::vector<bool> open(static_cast<std::size_t>(n) * n);
        for (int i = 0; i < n * n; ++i) {
            open[i] = static_cast<double>(random.next() >> 11) * 0x1.0p-53 < p;
        }
        const double value =
            static_cast<double>(model::clusters(open, n, false).largest()) / (n * n);
        sum += value;
        squares += value * value;
    }
    const double mean = sum / samples;
    const double error = std::sqrt((squares / samples - mean * mean) / samples);
    const Estimate sweep = r.largest[3];
    EXPECT_NEAR(sweep.mean, mean, 4 * std::hypot(error, sweep.error))
        << "sweep " << sweep.mean << " +- " << sweep.error << ", sampled " << mean << " +- "
        << error;
}

TEST(Study, ThreeByThreeTorusMatchesItsExactWrappingLaw) {
    const int n = 3;
    const std::int64_t trials = 40000;
    const model::WrappingLaw exact = model::wrappingLaw(n);
    const StudyResult r = runStudy({n, trials, 17, 4, Boundary::periodic, false, 101});
    const WrappingCurve curve = wrappingCurve(r, n, 11);
    for (std::size_t i = 0; i < curve.p.size(); ++i) {
        const double p = curve.p[i];
        struct Check {
            const char* name;
            double got;
            const std::vector<double>& law;
        };
        for (const Check& c : {Check{"R_h", curve.horizontal[i], exact.horizontal},
                               Check{"R_e", curve.either[i], exact.either},
                               Check{"R_b", curve.both[i], exact.both}}) {
            const double want = model::WrappingLaw::at(c.law, p);
            const double sigma = std::sqrt(want * (1 - want) / trials) + 1e-12;
            EXPECT_NEAR(c.got, want, 4 * sigma) << c.name << " at p = " << p;
        }
    }
    double mean = 0;
    double squares = 0;
    for (const int k : r.spans) {
        mean += static_cast<double>(k) / trials;
        squares += static_cast<double>(k) * k / trials;
    }
    const double sigma = std::sqrt((squares - mean * mean) / trials);
    EXPECT_NEAR(mean, exact.meanFirstWrap(), 4 * sigma) << "mean open sites at the first wrap";
}

TEST(Study, CrossingSolvesTheConvolvedCurve) {
    // Every trial wrapping at k0 makes R_e(p) = P(Binomial(cells, p) >= k0).
    const int n = 4;
    const std::vector<int> counts(50, 9);
    const double p = crossing(counts, n, 0.5);
    double atLeast = 0;
    for (int k = 9; k <= 16; ++k) {
        atLeast += std::exp(std::lgamma(17.0) - std::lgamma(k + 1.0) - std::lgamma(17.0 - k)) *
                   std::pow(p, k) * std::pow(1 - p, 16 - k);
    }
    EXPECT_NEAR(atLeast, 0.5, 1e-9);
}

TEST(Study, ThresholdEstimateLandsNearTheKnownValue) {
    std::vector<std::pair<int, std::vector<int>>> sizes;
    for (const int n : {16, 32}) {
        sizes.emplace_back(n, runStudy({n, 4000, 23, 8, Boundary::periodic, false, 101}).spans);
    }
    const ThresholdEstimate e = estimateThreshold(sizes, 20);
    ASSERT_EQ(e.crossings.size(), 2U);
    EXPECT_EQ(e.groups, 20);
    EXPECT_GT(e.pc.error, 0);
    EXPECT_LT(e.pc.error, 0.002);
    EXPECT_NEAR(e.pc.mean, 0.592746, 5 * e.pc.error + 1e-4);
    for (const auto& [n, c] : e.crossings) {
        EXPECT_GT(c.error, 0) << n;
        EXPECT_NEAR(c.mean, 0.5927, 0.02) << n;
    }
    // With two sizes the fit is the line through both crossings.
    const double x16 = std::pow(16.0, -11.0 / 4);
    const double x32 = std::pow(32.0, -11.0 / 4);
    const double p16 = e.crossings[0].second.mean;
    const double p32 = e.crossings[1].second.mean;
    EXPECT_NEAR(e.pc.mean, p32 - (p16 - p32) / (x16 - x32) * x32, 1e-12);
    // ... so it has no degree of freedom, says so, and claims no chi-square.
    EXPECT_EQ(e.degreesOfFreedom, 0);
    EXPECT_FALSE(e.chiSquare);
    ASSERT_TRUE(e.warning);
    EXPECT_NE(e.warning->find("no degree of freedom"), std::string::npos) << *e.warning;
}

// A large trial's sites reach the counter while it runs, on every path runStudy takes, and a
// stop asked for then ends the trial part way; the counter is taken back either way.
TEST(Study, SitesOpenedShowWithinATrialAndAStopEndsIt) {
    struct Case {
        const char* name;
        Boundary boundary;
        bool observables;
    };
    for (const Case c :
         {Case{"threshold", Boundary::open, false}, Case{"observables", Boundary::open, true},
          Case{"periodic", Boundary::periodic, false}}) {
        SCOPED_TRACE(c.name);
        std::atomic<std::int64_t> sites{0};
        std::atomic<bool> cancel{false};
        std::atomic<std::int64_t> seen{0};
        std::thread watcher([&] {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (sites == 0 && std::chrono::steady_clock::now() < until) {
                std::this_thread::yield();
            }
            seen = sites.load();
            cancel = true;
        });
        std::atomic<std::int64_t> done{0};
        EXPECT_THROW(
            runStudy({3000, 1, 5, 1, c.boundary, c.observables, 11}, &done, &cancel, &sites),
            TrialsCancelled);
        watcher.join();
        EXPECT_GT(seen, 0);
        EXPECT_EQ(seen % 1024, 0);  // a batch at a time
        EXPECT_EQ(done, 0);
        EXPECT_EQ(sites, 0);
    }
    // And a trial run to its end leaves nothing behind.
    std::atomic<std::int64_t> sites{0};
    std::atomic<std::int64_t> done{0};
    runStudy({300, 3, 5, 2, Boundary::open, false, 11}, &done, nullptr, &sites);
    EXPECT_EQ(done, 3);
    EXPECT_EQ(sites, 0);
}

// A runner made while a stop was asked has words never reset: it must not take them for the
// fresh ones its first trial skips resetting.
TEST(ThresholdTrials, RunnerMadeWhileStoppedResetsBeforeItsFirstTrial) {
    for (const Model model : {Model::site, Model::bond}) {
        SCOPED_TRACE(static_cast<int>(model));
        std::atomic<bool> cancel{true};
        TrialRunner stopped(64, LatticeKind::square, model, &cancel);
        EXPECT_THROW(stopped.run(5, 0, &cancel), TrialsCancelled);
        TrialRunner fresh(64, LatticeKind::square, model);
        for (std::uint64_t i = 0; i < 3; ++i) {
            EXPECT_EQ(stopped.run(5, i), fresh.run(5, i)) << i;
        }
    }
}

}  // namespace

// The memory check for the observables must not let through what the windows really take.
TEST(Study, ObservablesBytesBoundTheWindows) {
    for (const int n : {1, 2, 5, 16, 100, 700}) {
        for (const int points : {2, 3, 11, 101, 1000}) {
            const std::int64_t cells = static_cast<std::int64_t>(n) * n;
            std::uint64_t actual = 0;
            for (int i = 0; i < points; ++i) {
                const auto window = binomialWindow(cells, static_cast<double>(i) / (points - 1));
                actual += window.weights.size() * sizeof(double) + sizeof(BinomialWindow);
            }
            const std::uint64_t estimate = observablesBytes(n, points);
            EXPECT_GE(estimate, actual) << n << " " << points;
            EXPECT_LE(estimate, 2 * actual + 4096) << n << " " << points;
        }
    }
}
