#pragma once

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

// The p where the probability of wrapping either way on an n x n torus, from these counts of
// first wrapping, equals `target` (by bisection; R_e,N(p) increases with p).
double crossing(const std::vector<int>& firstWrapCounts, int n, double target);

// R_e at p_c on the infinite lattice (Pinson, J. Stat. Phys. 75, 1167, 1994).
constexpr double wrappingEitherAtThreshold = 0.690473725;

// p_c from the crossings of several sizes: p(N) = p_c + a N^(-2-1/nu), nu = 4/3, fitted by
// least squares (Newman and Ziff 2001, Sec. V: fixing R_e at its infinite-lattice value at p_c
// cancels the N^(-1/nu) term); its error by a jackknife over `groups` groups of trials.
struct ThresholdEstimate {
    std::vector<std::pair<int, Estimate>> crossings;  // per size: the crossing and its error
    Estimate pc;
    int groups = 0;
};
constexpr double crossingExponent = -2.0 - 3.0 / 4.0;
ThresholdEstimate estimateThreshold(const std::vector<std::pair<int, std::vector<int>>>& sizes,
                                    int groups = 20);
