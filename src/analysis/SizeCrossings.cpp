#include "analysis/SizeCrossings.h"

#include "analysis/ThresholdStatistics.h"
#include "base/KnownThresholds.h"
#include "engine/Lattice.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <utility>

namespace {

// Below p_c the smaller torus wraps more often, above it less: the difference changes sign once
// between where the larger one hardly wraps and where it nearly always does, [low, high].
double sortedCrossing(const CountHistogram& small, std::int64_t smallElements,
                      const CountHistogram& large, std::int64_t largeElements, double low,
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

// The least-squares line of p against x: {intercept, slope}, or with one point the point alone.
std::pair<double, std::optional<double>> line(
    const std::vector<std::pair<double, double>>& points) {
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
        return {sy / k, std::nullopt};
    }
    const double slope = (k * sxy - sx * sy) / (k * sxx - sx * sx);
    return {(sy - slope * sx) / k, slope};
}

// Where the larger size's R_e is 0.02 and 0.98.
std::pair<double, double> bracket(const CountHistogram& large, int n, std::int64_t elements) {
    return {crossing(large, n, 0.02, elements), crossing(large, n, 0.98, elements)};
}

// A size's counts: N, the binomial's size and its trials' counts at the first wrap.
struct Counted {
    int n = 0;
    std::int64_t elements = 0;
    const TrialCounts* counts = nullptr;
};

ThresholdEstimate fromSizeCrossings(std::vector<Counted> sizes, const FitExponents& exponents,
                                    int groups) {
    std::sort(sizes.begin(), sizes.end(),
              [](const Counted& a, const Counted& b) { return a.n < b.n; });
    sizes.erase(std::unique(sizes.begin(), sizes.end(),
                            [](const Counted& a, const Counted& b) { return a.n == b.n; }),
                sizes.end());
    ThresholdEstimate result;
    result.sizeCrossings = true;
    result.exponents = exponents;
    result.observable = "R_e of successive sizes";
    std::int64_t g = groups;
    for (const Counted& size : sizes) {
        g = std::min(g, size.counts->jackknifeGroupCount(groups));
    }
    result.groups = static_cast<int>(std::max<std::int64_t>(g, 1));

    // Each size's counts, whole and without each group of trials in turn.
    std::vector<CountHistogram> whole;
    std::vector<std::vector<CountHistogram>> parts(sizes.size());
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        whole.push_back(sizes[i].counts->all(Event::spans));
        if (g > 1) {
            for (const CountHistogram& group : sizes[i].counts->jackknifeGroups(Event::spans, g)) {
                parts[i].push_back(whole[i].without(group));
            }
        }
    }
    std::vector<std::pair<double, double>> full;
    std::vector<std::vector<std::pair<double, double>>> leftOut(static_cast<std::size_t>(g));
    for (std::size_t i = 0; i + 1 < sizes.size(); ++i) {
        const Counted& a = sizes[i];
        const Counted& b = sizes[i + 1];
        const double ratio = static_cast<double>(b.n) / a.n;
        const double x = std::pow(static_cast<double>(a.n), exponents.leading()) *
                         (1 - std::pow(ratio, -exponents.omega)) /
                         (std::pow(ratio, exponents.inverseNu) - 1);
        const auto [low, high] = bracket(whole[i + 1], b.n, b.elements);
        const double p = sortedCrossing(whole[i], a.elements, whole[i + 1], b.elements, low, high);
        full.emplace_back(x, p);
        std::vector<double> jack;
        for (std::size_t j = 0; j < parts[i].size(); ++j) {
            const double q =
                sortedCrossing(parts[i][j], a.elements, parts[i + 1][j], b.elements, low, high);
            jack.push_back(q);
            leftOut[j].emplace_back(x, q);
        }
        result.crossings.push_back({a.n, {p, g > 1 ? jackknifeError(jack) : 0.0}});
    }
    const auto [pc, slope] = line(full);
    result.pc.mean = pc;
    result.slope = slope;
    // p_c and a from as many crossings, or p_c alone from one: no freedom left in either.
    result.degreesOfFreedom = std::max(0, static_cast<int>(full.size()) - 2);
    result.warning = full.size() == 1
                         ? std::optional<std::string>(
                               "two sizes give one crossing: p_c is that crossing, not "
                               "extrapolated, and it has no slope; add a size")
                         : noFreedomWarning(result.degreesOfFreedom, full.size());
    if (g > 1) {
        std::vector<double> jack;
        jack.reserve(leftOut.size());
        for (const auto& points : leftOut) {
            jack.push_back(line(points).first);
        }
        result.pc.error = jackknifeError(jack);
    }
    return result;
}

std::vector<TrialCounts> countsOf(const std::vector<SizeCounts>& sizes, int groups) {
    std::size_t fewest = std::numeric_limits<std::size_t>::max();
    for (const SizeCounts& size : sizes) {
        fewest = std::min(fewest, size.counts.size());
    }
    const auto g = static_cast<std::int64_t>(std::min<std::size_t>(
        static_cast<std::size_t>(std::max(groups, 1)), std::max<std::size_t>(fewest, 1)));
    std::vector<TrialCounts> counts;
    for (const SizeCounts& size : sizes) {
        StudyResult study;
        study.spans = size.counts;
        counts.push_back(TrialCounts::of(study, 0, g));
    }
    return counts;
}

}  // namespace

double sizeCrossing(const SizeCounts& small, const SizeCounts& large) {
    const CountHistogram a(small.counts);
    const CountHistogram b(large.counts);
    const auto [low, high] = bracket(b, large.n, large.elements);
    return sortedCrossing(a, small.elements, b, large.elements, low, high);
}

ThresholdEstimate estimateFromSizeCrossings(std::vector<SizeCounts> sizes,
                                            const FitExponents& exponents, int groups) {
    const std::vector<TrialCounts> counts = countsOf(sizes, groups);
    std::vector<Counted> counted;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        counted.push_back({sizes[i].n, sizes[i].elements, &counts[i]});
    }
    return fromSizeCrossings(std::move(counted), exponents, groups);
}

ThresholdEstimate estimateOnTorus(LatticeKind lattice, Model model,
                                  const std::vector<std::pair<int, const TrialCounts*>>& sizes,
                                  int groups, bool withCorrection,
                                  const std::optional<FitExponents>& exponents) {
    // The correction's exponent is known in two dimensions only.
    require(!withCorrection || lattice != LatticeKind::cubic, "estimateOnTorus",
            "the dimensions of a fit with its correction", "2", 3);
    const FitExponents used = exponents ? *exponents : defaultExponents(lattice);
    std::vector<Counted> counted;
    counted.reserve(sizes.size());
    for (const auto& [n, counts] : sizes) {
        counted.push_back({n, elementCount(lattice, model, Boundary::periodic, n), counts});
    }
    ThresholdEstimate bySizes = fromSizeCrossings(std::move(counted), used, groups);
    bySizes.known = knownThreshold(lattice, model);
    const std::optional<std::complex<double>> shape = torusShape(lattice);
    if (!shape) {
        return bySizes;
    }
    ThresholdEstimate estimate = estimateAtWrapping(lattice, model, sizes, groups, withCorrection,
                                                    used, torusWrapping(*shape));
    estimate.sizeCheck = static_cast<const CrossingFit&>(bySizes);
    return estimate;
}

ThresholdEstimate estimateOnTorus(LatticeKind lattice, Model model,
                                  const std::vector<std::pair<int, const StudyResult*>>& sizes,
                                  int groups, bool withCorrection,
                                  const std::optional<FitExponents>& exponents) {
    std::vector<const StudyResult*> results;
    results.reserve(sizes.size());
    for (const auto& size : sizes) {
        results.push_back(size.second);
    }
    const std::vector<TrialCounts> counts = jackknifeCounts(results, groups);
    std::vector<std::pair<int, const TrialCounts*>> counted;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        counted.emplace_back(sizes[i].first, &counts[i]);
    }
    return estimateOnTorus(lattice, model, counted, groups, withCorrection, exponents);
}
