#include "explorer/stats/Figures.h"

#include "explorer/stats/Plan.h"

#include <algorithm>
#include <utility>

namespace stats {

SizeRun figuresOf(const Plan& plan, SizeTrials trials) {
    SizeRun run;
    static_cast<SizeTrials&>(run) = std::move(trials);
    run.summary = summarize(run.result.spans, run.n);
    const std::vector<double> ps = curvePoints(plan);
    if (plan.curve && plan.boundary == Boundary::open) {
        std::vector<int> sorted = run.result.spans;
        std::sort(sorted.begin(), sorted.end());
        const std::int64_t cells = static_cast<std::int64_t>(run.n) * run.n;
        const std::vector<Estimate> r = convolvedCurve(sorted, cells, ps);
        for (std::size_t i = 0; i < ps.size(); ++i) {
            run.curve.emplace_back(ps[i], r[i].mean);
            run.curveError.push_back(r[i].error);
        }
    }
    if (plan.curve && plan.boundary == Boundary::periodic) {
        run.wrapping = wrappingCurve(run.result, run.n, ps);
    }
    if (plan.exact) {
        run.exact = exactFigures(spanningCounts(run.n));
        if (plan.curve) {
            run.exactCurve = exactCurve(*run.exact, ps);
        }
    }
    return run;
}

std::optional<ThresholdEstimate> estimateOf(const Plan& plan, const std::vector<SizeRun>& sizes) {
    if (!plan.estimatePc) {
        return std::nullopt;
    }
    std::vector<std::pair<int, const StudyResult*>> crossings;
    crossings.reserve(sizes.size());
    for (const SizeRun& run : sizes) {
        crossings.emplace_back(run.n, &run.result);
    }
    return estimateThreshold(crossings, plan.groups, plan.fitCorrection);
}

}  // namespace stats
