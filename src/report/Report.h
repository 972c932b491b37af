#pragma once

#include "analysis/Counts.h"
#include "analysis/Directions.h"
#include "analysis/Exponents.h"
#include "analysis/ThresholdEstimate.h"
#include "analysis/ThresholdStatistics.h"
#include "analysis/Wrapping.h"
#include "engine/CostGrowth.h"
#include "engine/Study.h"
#include "exact/ExactFigures.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

// What a run found, as its printers are handed it: each size's trials and the figures computed
// from them. The writers print these and compute nothing.
namespace stats {

// Trials first .. first + count - 1 of a seed.
struct TrialRange {
    std::uint64_t first = 0;
    std::int64_t count = 0;
};

// One size's trials.
struct SizeTrials {
    int n = 0;
    int threads = 1;  // the most any part ran on
    // The trials' counts, each group's histograms; what every figure of the counts is made of.
    TrialCounts counts;
    // The observables (a whole run's), and with --counts each trial's counts.
    StudyResult result;
    double seconds = 0;              // spent running them, summed over parts
    std::vector<TrialRange> ranges;  // with --merge, the ranges merged, in order
};

// The figures of one size.
struct SizeRun : SizeTrials {
    ThresholdSummary summary;
    std::vector<std::pair<double, double>> curve;  // open boundaries
    std::vector<double> curveError;                // the curve's standard errors
    WrappingCurve wrapping;                        // periodic boundaries
    // With --directions: the means of first spanning left to right, either way and both ways,
    // and with the curve R, R_lr, R_e and R_b.
    std::optional<ThresholdSummary> leftRight, either, both;
    DirectionsCurve directions;
    std::optional<ExactFigures> exact;                  // with --exact
    std::vector<std::pair<double, double>> exactCurve;  // with --exact and the curve
    std::vector<ClusterSnapshot> clusters;              // with --cluster-sizes
    std::vector<TauFits> tau;                           // one a snapshot
};

// A threshold run or merge, as the writers are handed it.
struct Report {
    std::vector<SizeRun> sizes;
    std::optional<ThresholdEstimate> estimate;    // with --estimate-pc
    std::optional<ExponentFit> fractalDimension;  // with --cluster-sizes and several sizes
    double seconds = 0;                           // the whole run's
    std::optional<int> ranks;                     // the MPI build's
};

// A --cost run.
struct CostReport {
    int threads = 1;
    std::vector<CostSeries> series;
    double seconds = 0;
};

}  // namespace stats
