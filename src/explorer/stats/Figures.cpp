#include "explorer/stats/Figures.h"

#include "analysis/SizeCrossings.h"
#include "engine/Lattice.h"
#include "engine/ThresholdTrials.h"
#include "exact/LatticeCounts.h"
#include "exact/LatticeWrapping.h"
#include "exact/WrappingCounts.h"
#include "explorer/stats/Plan.h"
#include "report/CountFigures.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace stats {

namespace {

// The summaries, curves, snapshots and exact figures of a size's trials; the long ones (the
// exact counts too) throw TrialsCancelled once `cancel` (if given) is set.
void addFigures(const Plan& plan, SizeRun& run, const std::atomic<bool>* cancel) {
    const std::int64_t elements =
        onRectangle(plan) ? rectangleElements(plan.lattice, plan.model, widthOf(plan, run.n), run.n)
                          : elementCount(plan.lattice, plan.model, plan.boundary, run.n);
    const std::vector<double> ps = curvePoints(plan);
    addCountFigures(run, {elements, ps, plan.boundary, plan.curve, plan.directions}, cancel);
    if (plan.clusterSizes) {
        const std::int64_t count = run.counts.trials();
        run.clusters =
            sampleClusters({run.n, count, plan.seed, std::max(run.threads, 1), plan.firstTrial,
                            snapshotPoints(plan), plan.boundary, plan.lattice, plan.model},
                           cancel);
        for (const ClusterSnapshot& snapshot : run.clusters) {
            run.tau.push_back(fitTaus(snapshot, plan.tauWindow));
        }
    }
    if (plan.exact) {
        try {
            const auto all = std::numeric_limits<std::uint64_t>::max();
            const bool squareSites =
                plan.lattice == LatticeKind::square && plan.model == Model::site;
            run.exact = exactFigures(
                !squareSites
                    ? (plan.boundary == Boundary::periodic
                           ? latticeWrappingCounts(plan.lattice, plan.model, run.n, all, cancel)
                           : latticeCounts(plan.lattice, plan.model, run.n, run.n, all, cancel))
                : plan.boundary == Boundary::periodic ? wrappingCounts(run.n, all, 0, cancel)
                                                      : spanningCounts(run.n, all, 1, 0, cancel));
        } catch (const ExactCancelled&) {
            throw TrialsCancelled();
        }
        if (plan.curve) {
            run.exactCurve = exactCurve(*run.exact, ps);
        }
    }
}

}  // namespace

SizeRun figuresOf(const Plan& plan, SizeTrials trials, const std::atomic<bool>* cancel) {
    SizeRun run;
    static_cast<SizeTrials&>(run) = std::move(trials);
    try {
        addFigures(plan, run, cancel);
    } catch (const TrialsCancelled&) {
        // Stopped after the size's trials: they are all kept, as a checkpoint keeps them.
        SizeTrials finished = std::move(run);
        throw TrialsInterrupted(std::move(finished));
    }
    return run;
}

std::optional<ExponentFit> fractalDimensionOf(const Plan& plan, const std::vector<SizeRun>& sizes) {
    if (!plan.clusterSizes || sizes.size() < 2) {
        return std::nullopt;
    }
    std::vector<std::pair<int, Estimate>> masses;
    masses.reserve(sizes.size());
    for (const SizeRun& run : sizes) {
        masses.emplace_back(run.n, run.clusters.front().largestMass);
    }
    return fitFractalDimension(masses);
}

std::optional<ThresholdEstimate> estimateOf(const Plan& plan, const std::vector<SizeRun>& sizes) {
    if (!plan.estimatePc) {
        return std::nullopt;
    }
    std::vector<std::pair<int, const TrialCounts*>> studies;
    studies.reserve(sizes.size());
    for (const SizeRun& run : sizes) {
        studies.emplace_back(run.n, &run.counts);
    }
    return estimateOnTorus(plan.lattice, plan.model, studies, plan.groups, plan.fitCorrection,
                           fitExponents(plan));
}

}  // namespace stats
