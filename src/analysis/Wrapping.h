#pragma once

#include "analysis/ThresholdEstimate.h"
#include "engine/Study.h"

#include <atomic>
#include <utility>
#include <vector>

// What a periodic study's counts of first wrapping say: the wrapping probabilities across p and
// the threshold estimated from where they cross.

// The probabilities of wrapping across p, from a periodic study's counts: R_h, R_v, R_e
// (either) and R_b (both), at `points` evenly spaced p from 0 to 1 or at the p asked, each with
// its standard error over the trials. Once `cancel` (if given) is set, throws TrialsCancelled.
struct WrappingCurve {
    std::vector<double> p, horizontal, vertical, either, both;
    std::vector<double> horizontalError, verticalError, eitherError, bothError;
};
WrappingCurve wrappingCurve(const StudyResult& result, int n, int points,
                            const std::atomic<bool>* cancel = nullptr);
WrappingCurve wrappingCurve(const StudyResult& result, int n, const std::vector<double>& ps,
                            const std::atomic<bool>* cancel = nullptr);

// Per trial, the open sites when a cluster has wrapped both ways: the later of the two.
std::vector<int> wrapBothCounts(const StudyResult& result);

// The p where the probability of wrapping on an n x n torus, from these counts of first
// wrapping, equals `target` (by bisection; the probability increases with p).
double crossing(const std::vector<int>& firstWrapCounts, int n, double target);
