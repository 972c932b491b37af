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
        if (!result.wrapZ.empty()) {
            both[i] = std::max(both[i], result.wrapZ[i]);
        }
    }
    return both;
}

WrappingCurve wrappingCurve(const StudyResult& result, int n, int points,
                            const std::atomic<bool>* cancel, std::int64_t elements) {
    return wrappingCurve(result, n, evenGrid(points), cancel, elements);
}

WrappingCurve wrappingCurve(const TrialCounts& counts, int n, const std::vector<double>& ps,
                            const std::atomic<bool>* cancel, std::int64_t elements) {
    const std::int64_t cells = elements > 0 ? elements : static_cast<std::int64_t>(n) * n;
    WrappingCurve curve;
    curve.p = ps;
    const auto into = [&](Event e, std::vector<double>& values, std::vector<double>& errors) {
        for (const Estimate& at : convolvedCurve(counts.all(e), cells, ps, cancel)) {
            values.push_back(at.mean);
            errors.push_back(at.error);
        }
    };
    into(Event::wrapH, curve.horizontal, curve.horizontalError);
    into(Event::wrapV, curve.vertical, curve.verticalError);
    into(Event::spans, curve.either, curve.eitherError);
    into(Event::wrapAll, curve.both, curve.bothError);
    return curve;
}

WrappingCurve wrappingCurve(const StudyResult& result, int n, const std::vector<double>& ps,
                            const std::atomic<bool>* cancel, std::int64_t elements) {
    return wrappingCurve(TrialCounts::of(result, 0, 1), n, ps, cancel, elements);
}

double crossing(const CountHistogram& firstWrapCounts, int n, double target,
                std::int64_t elements) {
    const std::int64_t cells = elements > 0 ? elements : static_cast<std::int64_t>(n) * n;
    double low = 0;
    double high = 1;
    for (int step = 0; step < 60; ++step) {
        const double mid = (low + high) / 2;
        (convolvedFraction(firstWrapCounts, cells, mid) < target ? low : high) = mid;
    }
    return (low + high) / 2;
}

double crossing(const std::vector<int>& firstWrapCounts, int n, double target,
                std::int64_t elements) {
    return crossing(CountHistogram(firstWrapCounts), n, target, elements);
}
