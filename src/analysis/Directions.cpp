#include "analysis/Directions.h"

#include "analysis/ThresholdStatistics.h"

#include <algorithm>
#include <cstddef>

std::vector<int> spanEitherCounts(const StudyResult& result) {
    std::vector<int> either(result.spans.size());
    for (std::size_t i = 0; i < either.size(); ++i) {
        either[i] = std::min(result.spans[i], result.spansLR[i]);
    }
    return either;
}

std::vector<int> spanBothCounts(const StudyResult& result) {
    std::vector<int> both(result.spans.size());
    for (std::size_t i = 0; i < both.size(); ++i) {
        both[i] = std::max(result.spans[i], result.spansLR[i]);
    }
    return both;
}

DirectionsCurve directionsCurve(const TrialCounts& counts, std::int64_t cells,
                                const std::vector<double>& ps, const std::atomic<bool>* cancel) {
    DirectionsCurve curve;
    curve.p = ps;
    const auto into = [&](Event e, std::vector<double>& values, std::vector<double>& errors) {
        for (const Estimate& at : convolvedCurve(counts.all(e), cells, ps, cancel)) {
            values.push_back(at.mean);
            errors.push_back(at.error);
        }
    };
    into(Event::spans, curve.topBottom, curve.topBottomError);
    into(Event::leftRight, curve.leftRight, curve.leftRightError);
    into(Event::spanEither, curve.either, curve.eitherError);
    into(Event::spanBoth, curve.both, curve.bothError);
    return curve;
}

DirectionsCurve directionsCurve(const StudyResult& result, std::int64_t cells,
                                const std::vector<double>& ps, const std::atomic<bool>* cancel) {
    return directionsCurve(TrialCounts::of(result, 0, 1), cells, ps, cancel);
}
