#pragma once

#include "base/Kinds.h"

#include <vector>

// The exponents of the finite-size extrapolation of p_c from the crossings of torus sizes:
// p(N) = p_c + a N^(-1/nu - omega) [+ b N^(-1/nu - omega - further)]. A crossing of R_N(p) at
// a fixed value lies where R's corrections to scaling, N^(-omega), are made up by moving p off
// p_c by N^(-1/nu) times as much; the crossing of two sizes' R likewise (SizeCrossings.h).
struct FitExponents {
    double inverseNu = 0.75;  // 1/nu
    double omega = 2;         // the correction the crossings' shift follows
    double further = 0;       // the next correction's exponent beyond omega, 0 where none is known

    double leading() const { return -inverseNu - omega; }      // a's power of N
    double correction() const { return leading() - further; }  // b's
};

// The defaults, once for every front end. Two dimensions: nu = 4/3; omega = 2, the torus's
// analytic correction, with which Newman and Ziff (Phys. Rev. E 64, 016706, 2001, Sec. V) find
// numerically that the crossing of R at its limit converges, p(N) - p_c ~ N^(-2-1/nu) =
// N^(-11/4); and a further 3/2 beyond it, the leading irrelevant exponent D Omega = 91/48 *
// 72/91 (Ziff, arXiv:1101.0807, 2011), so that the fit's b term is N^(-17/4). Three
// dimensions: nu = 0.8762 and omega = 1.62 (Wang, Zhou, Zhang, Garoni and Deng, Phys. Rev. E 87,
// 052107, 2013), no further term.
FitExponents defaultExponents(LatticeKind lattice);

// The fit's basis at each size: 1, N^leading and with the correction N^correction.
std::vector<std::vector<double>> crossingBasis(const std::vector<int>& sizes, bool withCorrection,
                                               const FitExponents& exponents);
