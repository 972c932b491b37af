#pragma once

#include "analysis/FitExponents.h"

#include <cstdint>
#include <vector>

// The trials a size that bring an extrapolated p_c to a standard error at the least CPU time.
//
// p_c is the weighted fit's intercept, a linear sum of the sizes' crossings, sum_L w_L p_L, so
// its variance is sum_L w_L^2 v_L / t_L, v_L one trial's share of crossing L's variance
// (independent sizes: each size's trials are its own streams). With the weights held, the
// least cost sum_L c_L t_L at a variance E^2 takes t_L proportional to |w_L| sqrt(v_L / c_L)
// (Lagrange's condition); the weights follow the trials, so the two are iterated to a fixed
// point. A size the fit hardly needs still gets `fewest` trials, so that every crossing is
// measured well enough to weight.
struct SizeCost {
    int n = 0;
    double trialVariance = 0;    // v_L: the crossing's variance times the trials it is from
    double secondsPerTrial = 0;  // c_L
};

// Throws std::invalid_argument unless each size has a positive variance and cost, the target
// is positive and the sizes determine the fit (two, three with the correction).
std::vector<std::int64_t> trialsForError(const std::vector<SizeCost>& sizes, bool withCorrection,
                                         const FitExponents& exponents, double target,
                                         std::int64_t fewest);

// The standard error of the intercept at those trials.
double interceptError(const std::vector<SizeCost>& sizes, bool withCorrection,
                      const FitExponents& exponents, const std::vector<double>& trials);
