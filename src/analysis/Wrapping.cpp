#include "analysis/Wrapping.h"

#include "analysis/ThresholdStatistics.h"
#include "engine/ThresholdTrials.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

std::vector<int> wrapBothCounts(const StudyResult& result) {
    std::vector<int> both(result.wrapH.size());
    for (std::size_t i = 0; i < both.size(); ++i) {
        both[i] = std::max(result.wrapH[i], result.wrapV[i]);
    }
    return both;
}

WrappingCurve wrappingCurve(const StudyResult& result, int n, int points,
                            const std::atomic<bool>* cancel) {
    return wrappingCurve(result, n, evenGrid(points), cancel);
}

WrappingCurve wrappingCurve(const StudyResult& result, int n, const std::vector<double>& ps,
                            const std::atomic<bool>* cancel) {
    const auto cells = static_cast<std::int64_t>(n) * n;
    auto sorted = [](std::vector<int> counts) {
        std::sort(counts.begin(), counts.end());
        return counts;
    };
    const std::vector<int> h = sorted(result.wrapH);
    const std::vector<int> v = sorted(result.wrapV);
    const std::vector<int> e = sorted(result.spans);
    const std::vector<int> b = sorted(wrapBothCounts(result));
    WrappingCurve curve;
    curve.p = ps;
    const auto into = [&](const std::vector<int>& counts, std::vector<double>& values,
                          std::vector<double>& errors) {
        for (const Estimate& at : convolvedCurve(counts, cells, ps, cancel)) {
            values.push_back(at.mean);
            errors.push_back(at.error);
        }
    };
    into(h, curve.horizontal, curve.horizontalError);
    into(v, curve.vertical, curve.verticalError);
    into(e, curve.either, curve.eitherError);
    into(b, curve.both, curve.bothError);
    return curve;
}

double crossing(const std::vector<int>& firstWrapCounts, int n, double target) {
    std::vector<int> sorted = firstWrapCounts;
    std::sort(sorted.begin(), sorted.end());
    const auto cells = static_cast<std::int64_t>(n) * n;
    double low = 0;
    double high = 1;
    for (int step = 0; step < 60; ++step) {
        const double mid = (low + high) / 2;
        (convolvedFraction(sorted, cells, mid) < target ? low : high) = mid;
    }
    return (low + high) / 2;
}

namespace {

// The intercept of the least-squares line of p against N^crossingExponent.
double extrapolate(const std::vector<std::pair<int, double>>& points) {
    double sx = 0;
    double sy = 0;
    double sxx = 0;
    double sxy = 0;
    for (const auto& [n, p] : points) {
        const double x = std::pow(static_cast<double>(n), crossingExponent);
        sx += x;
        sy += p;
        sxx += x * x;
        sxy += x * p;
    }
    const auto k = static_cast<double>(points.size());
    const double slope = (k * sxy - sx * sy) / (k * sxx - sx * sx);
    return (sy - slope * sx) / k;
}

// Jackknife error of values computed without each group in turn.
double jackknifeError(const std::vector<double>& leaveOneOut) {
    const auto g = static_cast<double>(leaveOneOut.size());
    double mean = 0;
    for (const double v : leaveOneOut) {
        mean += v / g;
    }
    double squares = 0;
    for (const double v : leaveOneOut) {
        squares += (v - mean) * (v - mean);
    }
    return std::sqrt((g - 1) / g * squares);
}

}  // namespace

ThresholdEstimate estimateThreshold(const std::vector<std::pair<int, std::vector<int>>>& sizes,
                                    int groups) {
    ThresholdEstimate result;
    std::size_t trials = std::numeric_limits<std::size_t>::max();
    for (const auto& size : sizes) {
        trials = std::min(trials, size.second.size());
    }
    result.groups =
        static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(groups), trials));
    const auto g = static_cast<std::size_t>(result.groups);

    std::vector<std::pair<int, double>> full;
    std::vector<std::vector<std::pair<int, double>>> without(g);
    for (const auto& [n, counts] : sizes) {
        const double p = crossing(counts, n, wrappingEitherAtThreshold);
        full.emplace_back(n, p);
        std::vector<double> leaveOneOut;
        for (std::size_t j = 0; j < g; ++j) {
            // Group j: trials [j T / g, (j + 1) T / g).
            const std::size_t from = j * counts.size() / g;
            const std::size_t to = (j + 1) * counts.size() / g;
            std::vector<int> rest(counts.begin(),
                                  counts.begin() + static_cast<std::ptrdiff_t>(from));
            rest.insert(rest.end(), counts.begin() + static_cast<std::ptrdiff_t>(to), counts.end());
            const double q = crossing(rest, n, wrappingEitherAtThreshold);
            leaveOneOut.push_back(q);
            without[j].emplace_back(n, q);
        }
        result.crossings.push_back({n, {p, g > 1 ? jackknifeError(leaveOneOut) : 0.0}});
    }
    result.pc.mean = extrapolate(full);
    if (g > 1) {
        std::vector<double> leaveOneOut;
        leaveOneOut.reserve(without.size());
        for (const auto& points : without) {
            leaveOneOut.push_back(extrapolate(points));
        }
        result.pc.error = jackknifeError(leaveOneOut);
    }
    return result;
}
