#pragma once

#include "explorer/stats/TrialSource.h"
#include "report/Report.h"

#include <atomic>
#include <optional>
#include <utility>
#include <vector>

// What is computed from the trials (report/Report.h): each size's summary and curves, and across
// sizes the extrapolated threshold.
namespace stats {

struct Plan;

// Once `cancel` (if given) is set, the long figures (curves, snapshots, exact counts) stop and
// TrialsInterrupted is thrown with all of the size's trials.
SizeRun figuresOf(const Plan& plan, SizeTrials trials, const std::atomic<bool>* cancel = nullptr);

// With --cluster-sizes and several sizes, d_f from the largest cluster's mass at the first p.
std::optional<ExponentFit> fractalDimensionOf(const Plan& plan, const std::vector<SizeRun>& sizes);

// With --estimate-pc, the threshold from the sizes' crossings.
std::optional<ThresholdEstimate> estimateOf(const Plan& plan, const std::vector<SizeRun>& sizes);

}  // namespace stats
