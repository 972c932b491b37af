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

// The smallest s the tau fit takes by default: below it the corrections to scaling
// (s^(-Omega), Omega = 72/91) show. On a 1024 x 1024 torus at p_c, 400 snapshots, the fit from
// s = 16 gave 2.012 +- 0.001 with chi-square 152 for 9 degrees of freedom, from 64 2.035 +-
// 0.003 (15 for 7), from 256 2.049 +- 0.006 (7.6 for 5).
inline constexpr std::int64_t tauSmallestSize = 256;

// The leading correction to scaling of n_s in two dimensions, Omega = 72/91 (Ziff, Phys. Rev. E
// 83, 020107, 2011: the bound from Cardy's crossing of an annulus, which measurements meet), as
// the corrected fit takes it.
inline constexpr double tauCorrectionExponent = 72.0 / 91.0;

// The smallest s the corrected fit takes by default: its correction holds the bias that the
// plain fit avoids by starting at 256, and the smaller s tell b apart from tau. On the 1024 x 1024
// torus at p_c, 20 seeds of 400 snapshots each, pooled: from s = 16 2.0533 +- 0.0007, from 32
// 2.0562 +- 0.0011, from 64 2.0562 +- 0.0017 (187/91 = 2.0549): from 16 the further corrections
// show, from 32 on they do not at this precision; the plain fit from 256 gave 2.0503 +- 0.0014.
inline constexpr std::int64_t tauCorrectedSmallestSize = 32;

// The window of s the tau fits take: the bins wholly within [from, to]; without `from`, from
// tauSmallestSize (the plain fit) or tauCorrectedSmallestSize (the corrected one); without
// `to`, up to a tenth of the mean largest cluster (beyond which the finite grid cuts n_s off).
struct TauWindow {
    std::optional<std::int64_t> from;
    std::optional<std::int64_t> to;
};

// tau with the leading correction, n_s = A s^(-tau) (1 + b s^(-omega)), omega fixed.
struct CorrectedTauFit {
    ExponentFit fit;
    double omega = tauCorrectionExponent;
    Estimate amplitude;  // b
};

// Each bin's n_s is the mean of n_s over its s, so each fit's model is the same mean of its form
// over the bin's s (not the form at one s of the bin): a pure power law is fitted without bias
// however wide the bins. Each bin is weighted by its error, and tau is the least chi-square's,
// its error where the chi-square, minimised over the other parameters, rises by 1.

// The plain fit n_s = A s^(-tau) over the window's bins that hold clusters; none when fewer than
// three bins qualify.
std::optional<ExponentFit> fitTau(const ClusterSnapshot& snapshot, const TauWindow& window = {});

// The fit with the leading correction over the window; none when fewer than four bins qualify
// (three parameters).
std::optional<CorrectedTauFit> fitTauCorrected(const ClusterSnapshot& snapshot,
                                               const TauWindow& window = {},
                                               double omega = tauCorrectionExponent);

// The window's bias: the plain fit from each bin's first s (from s = 1) to the window's last,
// while three bins or more qualify. A window whose fit agrees with those of the windows from
// larger s, within their errors, is not biased by the corrections.
std::vector<ExponentFit> tauByWindow(const ClusterSnapshot& snapshot, const TauWindow& window = {});

// The three above, as a run reports them for each snapshot.
struct TauFits {
    TauWindow window;
    std::optional<ExponentFit> plain;
    std::optional<CorrectedTauFit> corrected;
    std::vector<ExponentFit> byWindow;
};
TauFits fitTaus(const ClusterSnapshot& snapshot, const TauWindow& window = {});

// The mean of s^(-x) over the integers s from `from` to `to` (1 <= from <= to), to double
// precision: summed near `from`, by Euler and Maclaurin's formula beyond.
double meanPower(std::int64_t from, std::int64_t to, double x);

// d_f from (L, mean largest mass with its error) of two or more sizes; none otherwise.
std::optional<ExponentFit> fitFractalDimension(const std::vector<std::pair<int, Estimate>>& masses);
