#pragma once

#include "engine/ClusterSample.h"
#include "engine/Study.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

// Critical exponents fitted to the cluster snapshots, on log-log scales by weighted least
// squares: tau from n_s ~ s^(-tau) at p_c (187/91 in two dimensions; den Nijs 1979, Nienhuis
// 1987), and the fractal dimension d_f from the largest cluster's mass M ~ L^(d_f) at p_c
// (91/48).

inline constexpr double exactTau = 187.0 / 91.0;
inline constexpr double exactFractalDimension = 91.0 / 48.0;

struct ExponentFit {
    Estimate exponent;
    double chiSquare = 0;
    int degreesOfFreedom = 0;
    std::int64_t from = 0;  // the range fitted: of s for tau, of L for d_f
    std::int64_t to = 0;
};

// The smallest s the tau fit takes: below it the corrections to scaling (s^(-Omega),
// Omega = 72/91) show. On a 1024 x 1024 torus at p_c, 400 snapshots, the fit from s = 16 gave
// 2.012 +- 0.001 with chi-square 152 for 9 degrees of freedom, from 64 2.035 +- 0.003 (15 for
// 7), from 256 2.049 +- 0.006 (7.6 for 5).
inline constexpr std::int64_t tauSmallestSize = 256;

// tau from the snapshot's bins with s from tauSmallestSize up to a tenth of the mean largest
// cluster (beyond which the finite grid cuts n_s off), each bin at the geometric middle of its
// s and weighted by its error; none when fewer than three bins qualify.
std::optional<ExponentFit> fitTau(const ClusterSnapshot& snapshot);

// d_f from (L, mean largest mass with its error) of two or more sizes; none otherwise.
std::optional<ExponentFit> fitFractalDimension(const std::vector<std::pair<int, Estimate>>& masses);
