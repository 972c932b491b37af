#include "explorer/stats/Figures.h"

#include "exact/WrappingCounts.h"
#include "explorer/stats/Plan.h"

#include <utility>

namespace stats {

SizeRun figuresOf(const Plan& plan, SizeTrials trials) {
    SizeRun run;
    static_cast<SizeTrials&>(run) = std::move(trials);
    run.summary = summarize(run.result.spans, run.n);
    if (plan.curve && plan.boundary == Boundary::open) {
        run.curve = spanningCurve(run.result.spans, run.n, plan.points);
    }
    if (plan.curve && plan.boundary == Boundary::periodic) {
        run.wrapping = wrappingCurve(run.result, run.n, plan.points);
    }
    if (plan.exact) {
        run.exact = exactFigures(plan.boundary == Boundary::periodic ? wrappingCounts(run.n)
                                                                     : spanningCounts(run.n));
        if (plan.curve) {
            run.exactCurve = exactCurve(*run.exact, plan.points);
        }
    }
    return run;
}

std::optional<ThresholdEstimate> estimateOf(const Plan& plan, const std::vector<SizeRun>& sizes) {
    if (!plan.estimatePc) {
        return std::nullopt;
    }
    std::vector<std::pair<int, std::vector<int>>> crossings;
    crossings.reserve(sizes.size());
    for (const SizeRun& run : sizes) {
        crossings.emplace_back(run.n, run.result.spans);
    }
    return estimateThreshold(crossings);
}

}  // namespace stats
