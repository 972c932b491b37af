#include "explorer/stats/Figures.h"

#include "analysis/KnownThresholds.h"
#include "analysis/SizeCrossings.h"
#include "engine/Lattice.h"
#include "explorer/stats/Plan.h"

#include <utility>

namespace stats {

SizeRun figuresOf(const Plan& plan, SizeTrials trials) {
    SizeRun run;
    static_cast<SizeTrials&>(run) = std::move(trials);
    const std::int64_t elements = elementCount(plan.lattice, plan.model, plan.boundary, run.n);
    run.summary = summarize(run.result.spans, run.n, elements);
    if (plan.curve && plan.boundary == Boundary::open) {
        run.curve = spanningCurve(run.result.spans, run.n, plan.points, nullptr, elements);
    }
    if (plan.curve && plan.boundary == Boundary::periodic) {
        run.wrapping = wrappingCurve(run.result, run.n, plan.points, nullptr, elements);
    }
    if (plan.exact) {
        run.exact = exactFigures(spanningCounts(run.n));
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
    if (plan.lattice == LatticeKind::square) {
        // The square torus: its R_e at p_c is known.
        std::vector<std::pair<int, std::vector<int>>> crossings;
        crossings.reserve(sizes.size());
        for (const SizeRun& run : sizes) {
            crossings.emplace_back(run.n, run.result.spans);
        }
        ThresholdEstimate estimate = estimateThreshold(crossings, 20, plan.model);
        estimate.known = knownThreshold(plan.lattice, plan.model);
        return estimate;
    }
    std::vector<SizeCounts> counts;
    counts.reserve(sizes.size());
    for (const SizeRun& run : sizes) {
        counts.push_back({run.n, elementCount(plan.lattice, plan.model, plan.boundary, run.n),
                          run.result.spans});
    }
    ThresholdEstimate estimate = estimateFromSizeCrossings(
        std::move(counts), plan.lattice == LatticeKind::cubic ? spaceExponents : planeExponents);
    estimate.known = knownThreshold(plan.lattice, plan.model);
    return estimate;
}

}  // namespace stats
