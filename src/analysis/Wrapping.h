#pragma once

#include "analysis/Counts.h"
#include "analysis/ThresholdEstimate.h"
#include "engine/Study.h"

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

// What a periodic study's counts of first wrapping say: the wrapping probabilities across p and
// the threshold estimated from where they cross.

// The probabilities of wrapping across p, from a periodic study's counts: R_h, R_v, R_e
// (either) and R_b (both; on the cubic lattice along all three axes), at `points` evenly spaced
// p from 0 to 1 or at the p asked, each with its standard error over the trials. `elements` is
// the binomial's size where it is not n * n (bonds, the cubic lattice). Once `cancel` (if
// given) is set, throws TrialsCancelled.
struct WrappingCurve {
    std::vector<double> p, horizontal, vertical, either, both;
    std::vector<double> horizontalError, verticalError, eitherError, bothError;
};
WrappingCurve wrappingCurve(const TrialCounts& counts, int n, const std::vector<double>& ps,
                            const std::atomic<bool>* cancel = nullptr, std::int64_t elements = 0);
WrappingCurve wrappingCurve(const StudyResult& result, int n, int points,
                            const std::atomic<bool>* cancel = nullptr, std::int64_t elements = 0);
WrappingCurve wrappingCurve(const StudyResult& result, int n, const std::vector<double>& ps,
                            const std::atomic<bool>* cancel = nullptr, std::int64_t elements = 0);

// Per trial, the elements open when a cluster has wrapped along every axis: the latest.
std::vector<int> wrapBothCounts(const StudyResult& result);

// The p where the probability of wrapping on an n x n torus, from these counts of first
// wrapping, equals `target` (by bisection; the probability increases with p). With `elements`
// the binomial's size where it is not n * n (the square lattice's bonds).
double crossing(const CountHistogram& firstWrapCounts, int n, double target,
                std::int64_t elements = 0);
double crossing(const std::vector<int>& firstWrapCounts, int n, double target,
                std::int64_t elements = 0);
