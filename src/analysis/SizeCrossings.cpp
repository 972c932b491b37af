#include "analysis/SizeCrossings.h"

#include "analysis/ThresholdStatistics.h"
#include "base/KnownThresholds.h"
#include "engine/Lattice.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>

namespace {

// Below p_c the smaller torus wraps more often, above it less: the difference changes sign once
// between where the larger one hardly wraps and where it nearly always does, [low, high].
double sortedCrossing(const std::vector<int>& small, std::int64_t smallElements,
                      const std::vector<int>& large, std::int64_t largeElements, double low,
                      double high) {
    auto difference = [&](double p) {
        return convolvedFraction(small, smallElements, p) -
               convolvedFraction(large, largeElements, p);
    };
    for (int step = 0; step < 60; ++step) {
        const double mid = (low + high) / 2;
        (difference(mid) > 0 ? low : high) = mid;
    }
    return (low + high) / 2;
}

std::vector<int> sortedCopy(std::vector<int> counts) {
    std::sort(counts.begin(), counts.end());
    return counts;
}

// The intercept of the least-squares line of p against x.
double intercept(const std::vector<std::pair<double, double>>& points) {
    double sx = 0;
    double sy = 0;
    double sxx = 0;
    double sxy = 0;
    for (const auto& [x, p] : points) {
        sx += x;
        sy += p;
        sxx += x * x;
        sxy += x * p;
    }
    const auto k = static_cast<double>(points.size());
    if (points.size() < 2) {
        return sy / k;
    }
    const double slope = (k * sxy - sx * sy) / (k * sxx - sx * sx);
    return (sy - slope * sx) / k;
}

// Where the larger size's R_e is 0.02 and 0.98.
std::pair<double, double> bracket(const SizeCounts& large) {
    return {crossing(large.counts, large.n, 0.02, large.elements),
            crossing(large.counts, large.n, 0.98, large.elements)};
}

}  // namespace

double sizeCrossing(const SizeCounts& small, const SizeCounts& large) {
    const auto [low, high] = bracket(large);
    return sortedCrossing(sortedCopy(small.counts), small.elements, sortedCopy(large.counts),
                          large.elements, low, high);
}

ThresholdEstimate estimateFromSizeCrossings(std::vector<SizeCounts> sizes,
                                            CrossingExponents exponents, int groups) {
    std::sort(sizes.begin(), sizes.end(),
              [](const SizeCounts& a, const SizeCounts& b) { return a.n < b.n; });
    sizes.erase(std::unique(sizes.begin(), sizes.end(),
                            [](const SizeCounts& a, const SizeCounts& b) { return a.n == b.n; }),
                sizes.end());
    ThresholdEstimate result;
    result.sizeCrossings = true;
    result.exponent = -exponents.omega - exponents.inverseNu;
    std::size_t trials = std::numeric_limits<std::size_t>::max();
    for (const SizeCounts& size : sizes) {
        trials = std::min(trials, size.counts.size());
    }
    result.groups =
        static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(groups), trials));
    const auto g = static_cast<std::size_t>(result.groups);

    // Each size's counts sorted, whole and without each group of trials in turn.
    auto without = [&](const std::vector<int>& counts, std::size_t j) {
        const std::size_t from = j * counts.size() / g;
        const std::size_t to = (j + 1) * counts.size() / g;
        std::vector<int> rest(counts.begin(), counts.begin() + static_cast<std::ptrdiff_t>(from));
        rest.insert(rest.end(), counts.begin() + static_cast<std::ptrdiff_t>(to), counts.end());
        return sortedCopy(std::move(rest));
    };
    std::vector<std::vector<int>> whole;
    std::vector<std::vector<std::vector<int>>> parts(sizes.size());
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        whole.push_back(sortedCopy(sizes[i].counts));
        for (std::size_t j = 0; j < g && g > 1; ++j) {
            parts[i].push_back(without(sizes[i].counts, j));
        }
    }
    std::vector<std::pair<double, double>> full;
    std::vector<std::vector<std::pair<double, double>>> leftOut(g);
    for (std::size_t i = 0; i + 1 < sizes.size(); ++i) {
        const SizeCounts& a = sizes[i];
        const SizeCounts& b = sizes[i + 1];
        const double ratio = static_cast<double>(b.n) / a.n;
        const double x = std::pow(static_cast<double>(a.n), result.exponent) *
                         (1 - std::pow(ratio, -exponents.omega)) /
                         (std::pow(ratio, exponents.inverseNu) - 1);
        const auto [low, high] = bracket(b);
        const double p = sortedCrossing(whole[i], a.elements, whole[i + 1], b.elements, low, high);
        full.emplace_back(x, p);
        std::vector<double> jack;
        for (std::size_t j = 0; j < g && g > 1; ++j) {
            const double q =
                sortedCrossing(parts[i][j], a.elements, parts[i + 1][j], b.elements, low, high);
            jack.push_back(q);
            leftOut[j].emplace_back(x, q);
        }
        result.crossings.push_back({a.n, {p, g > 1 ? jackknifeError(jack) : 0.0}});
    }
    result.pc.mean = intercept(full);
    if (g > 1) {
        std::vector<double> jack;
        jack.reserve(leftOut.size());
        for (const auto& points : leftOut) {
            jack.push_back(intercept(points));
        }
        result.pc.error = jackknifeError(jack);
    }
    return result;
}

ThresholdEstimate estimateOnTorus(LatticeKind lattice, Model model,
                                  const std::vector<std::pair<int, const StudyResult*>>& sizes,
                                  int groups, bool withCorrection) {
    if (lattice == LatticeKind::square) {
        // The square torus: its R at p_c are known.
        ThresholdEstimate estimate = estimateThreshold(sizes, groups, withCorrection, model);
        estimate.known = knownThreshold(lattice, model);
        return estimate;
    }
    std::vector<SizeCounts> counts;
    counts.reserve(sizes.size());
    for (const auto& [n, result] : sizes) {
        counts.push_back({n, elementCount(lattice, model, Boundary::periodic, n), result->spans});
    }
    ThresholdEstimate estimate = estimateFromSizeCrossings(
        std::move(counts), lattice == LatticeKind::cubic ? spaceExponents : planeExponents, groups);
    estimate.known = knownThreshold(lattice, model);
    return estimate;
}
