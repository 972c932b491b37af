#pragma once

#include "base/Kinds.h"

#include <cmath>

// Site percolation on the square lattice (Jacobsen, J. Phys. A 48, 454003, 2015), and the same to
// the six decimals the summaries and plots print it with, where the cluster snapshots take it.
inline constexpr double squareSiteThreshold = 0.592746050792;
inline constexpr double squareSiteThresholdShown = 0.592746;

// The thresholds known for each lattice and model, as estimates are compared with them: exact
// where duality or the star-triangle transformation gives them (Kesten 1980; Sykes and Essam,
// J. Math. Phys. 5, 1117, 1964), otherwise the most precise published. The triangular and
// honeycomb figures are those of the lattices the embeddings of Lattice.h describe.
inline double knownThreshold(LatticeKind lattice, Model model) {
    const double bondTriangular = 2 * std::sin(M_PI / 18);  // 0.347296355...
    const bool site = model == Model::site;
    switch (lattice) {
    case LatticeKind::triangular:
        return site ? 0.5 : bondTriangular;
    case LatticeKind::honeycomb:
        // Site: Feng, Deng and Blöte, Phys. Rev. E 78, 031136, 2008.
        return site ? 0.6970402 : 1 - bondTriangular;
    case LatticeKind::cubic:
        // Wang, Zhou, Zhang, Garoni and Deng, Phys. Rev. E 87, 052107, 2013.
        return site ? 0.3116077 : 0.2488118;
    case LatticeKind::square:
        break;
    }
    return site ? squareSiteThreshold : 0.5;
}
