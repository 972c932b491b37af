#pragma once

// Exact figures of small lattices from every configuration (LatticeModels.h), and the checks
// that the trials agree with them, shared by the unit tests and the long ones.

#include "LatticeModels.h"
#include "engine/Lattice.h"
#include "engine/Study.h"
#include "engine/ThresholdTrials.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lattice_exact {

struct Case {
    LatticeKind lattice;
    Model model;
    int n;
};

inline std::string describe(const Case& c) {
    const char* names[] = {"square", "triangular", "honeycomb", "cubic"};
    return std::string(names[static_cast<int>(c.lattice)]) +
           (c.model == Model::site ? " site " : " bond ") + std::to_string(c.n);
}

inline std::int64_t referenceBonds(LatticeKind lattice, int n, Boundary boundary) {
    std::int64_t count = 0;
    for (const model::Bond& b : model::latticeBonds(lattice, n, boundary == Boundary::periodic)) {
        count += b.to >= 0 ? 1 : 0;
    }
    return count;
}

// C(m, k) as a double (exact for the sizes here).
inline double choose(int m, int k) {
    double c = 1;
    for (int i = 1; i <= k; ++i) {
        c = c * (m - k + i) / i;
    }
    return c;
}

// Checks, for every k, that the fraction of trials whose first count is at most k is within
// four standard errors of `exact[k]`, the fraction of k-element configurations that have the
// property; and the mean count, from the same law, within four standard errors too.
inline void expectLaw(const std::vector<int>& counts, const std::vector<double>& exact) {
    const auto trials = static_cast<double>(counts.size());
    const int elements = static_cast<int>(exact.size()) - 1;
    std::vector<double> atMost(exact.size(), 0.0);
    double sum = 0;
    double squares = 0;
    for (const int count : counts) {
        ASSERT_GE(count, 0);
        ASSERT_LE(count, elements);
        atMost[static_cast<std::size_t>(count)] += 1;
        sum += count;
        squares += static_cast<double>(count) * count;
    }
    double exactMean = 0;
    double seen = 0;
    for (int k = 0; k <= elements; ++k) {
        const auto at = static_cast<std::size_t>(k);
        seen += atMost[at];
        const double f = seen / trials;
        const double error = std::sqrt(exact[at] * (1 - exact[at]) / trials);
        EXPECT_NEAR(f, exact[at], 4 * error + 1e-12) << "k = " << k;
        exactMean += k < elements ? 1 - exact[at] : 0;
    }
    const double mean = sum / trials;
    const double deviation = std::sqrt((squares / trials - mean * mean) * trials / (trials - 1));
    EXPECT_NEAR(mean / elements, exactMean / elements, 4 * deviation / std::sqrt(trials) / elements)
        << "the mean threshold";
}

inline void expectOpenTrialsMatch(const Case& c, std::int64_t trials) {
    const std::vector<double> spanning = model::spanningConfigurations(c.lattice, c.model, c.n);
    const int elements = static_cast<int>(spanning.size()) - 1;
    ASSERT_EQ(elements, elementCount(c.lattice, c.model, Boundary::open, c.n));
    std::vector<double> law(spanning.size());
    for (int k = 0; k <= elements; ++k) {
        law[static_cast<std::size_t>(k)] =
            spanning[static_cast<std::size_t>(k)] / choose(elements, k);
    }
    TrialSettings settings;
    settings.n = c.n;
    settings.trials = trials;
    settings.seed = 11;
    settings.threads = 4;
    settings.lattice = c.lattice;
    settings.model = c.model;
    expectLaw(runTrials(settings), law);
}

inline void expectTorusTrialsMatch(const Case& c, std::int64_t trials) {
    const std::int64_t elements = elementCount(c.lattice, c.model, Boundary::periodic, c.n);
    const std::vector<model::Bond> bonds = model::latticeBonds(c.lattice, c.n, true);
    const std::size_t slots = c.model == Model::site
                                  ? static_cast<std::size_t>(latticeSites(c.lattice, c.n))
                                  : bonds.size();
    std::vector<std::size_t> present;
    for (std::size_t i = 0; i < slots; ++i) {
        if (c.model == Model::site || bonds[i].to >= 0) {
            present.push_back(i);
        }
    }
    ASSERT_EQ(static_cast<std::int64_t>(present.size()), elements);
    std::vector<double> either(present.size() + 1, 0.0);
    std::vector<double> alongX(present.size() + 1, 0.0);
    for (std::uint64_t config = 0; config < (std::uint64_t{1} << present.size()); ++config) {
        std::vector<bool> open(slots, false);
        for (std::size_t i = 0; i < present.size(); ++i) {
            open[present[i]] = ((config >> i) & 1U) != 0;
        }
        const model::Clusters found = model::latticeClusters(open, c.lattice, c.model, c.n, true);
        const auto k = static_cast<std::size_t>(__builtin_popcountll(config));
        either[k] += found.wrapsHorizontally || found.wrapsVertically || found.wrapsDeep ? 1 : 0;
        alongX[k] += found.wrapsHorizontally ? 1 : 0;
    }
    for (std::size_t k = 0; k < either.size(); ++k) {
        const double all = choose(static_cast<int>(elements), static_cast<int>(k));
        either[k] /= all;
        alongX[k] /= all;
    }
    StudySettings settings;
    settings.n = c.n;
    settings.trials = trials;
    settings.seed = 12;
    settings.threads = 4;
    settings.boundary = Boundary::periodic;
    settings.lattice = c.lattice;
    settings.model = c.model;
    const StudyResult result = runStudy(settings);
    {
        SCOPED_TRACE("wrapping in any direction");
        expectLaw(result.spans, either);
    }
    {
        SCOPED_TRACE("wrapping along x");
        expectLaw(result.wrapH, alongX);
    }
}

}  // namespace lattice_exact
