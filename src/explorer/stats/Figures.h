#pragma once

#include "analysis/ThresholdStatistics.h"
#include "analysis/Wrapping.h"
#include "engine/Study.h"
#include "exact/ExactFigures.h"
#include "explorer/stats/TrialSource.h"

#include <optional>
#include <utility>
#include <vector>

// What is computed from the trials: each size's summary and curves, and across sizes the
// extrapolated threshold. The writers print these and compute nothing.
namespace stats {

struct Plan;

struct SizeRun : SizeTrials {
    ThresholdSummary summary;
    std::vector<std::pair<double, double>> curve;       // open boundaries
    std::vector<double> curveError;                     // the curve's standard errors
    WrappingCurve wrapping;                             // periodic boundaries
    std::optional<ExactFigures> exact;                  // with --exact
    std::vector<std::pair<double, double>> exactCurve;  // with --exact and the curve
};

// A threshold run or merge, as the writers are handed it.
struct Report {
    std::vector<SizeRun> sizes;
    std::optional<ThresholdEstimate> estimate;  // with --estimate-pc
    double seconds = 0;                         // the whole run's
    std::optional<int> ranks;                   // the MPI build's
};

SizeRun figuresOf(const Plan& plan, SizeTrials trials);

// With --estimate-pc, the threshold from the sizes' crossings.
std::optional<ThresholdEstimate> estimateOf(const Plan& plan, const std::vector<SizeRun>& sizes);

}  // namespace stats
