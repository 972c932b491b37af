#pragma once

#include "base/Kinds.h"

#include <complex>
#include <optional>

// The probabilities that critical percolation wraps a torus, in the scaling limit, from Pinson's
// Coulomb-gas result (H. T. Pinson, J. Stat. Phys. 75, 1167, 1994; the partition functions of
// di Francesco, Saleur and Zuber, J. Stat. Phys. 49, 57, 1987). The torus is the plane over the
// periods 1 (along x) and tau (along y, Im tau > 0). With g = 2/3 and
//   Z(w) = sqrt(g / Im tau) / |eta(tau)|^2 exp(-pi g |w|^2 / Im tau)
// (eta Dedekind's), a configuration's wrapping clusters either have the cross topology (wrap
// every way; so does a dual cluster with the same probability, as the torus is self-dual at
// p_c) or all wind in one class (a, b), a and b coprime, each displaced by a + b tau:
//   P(cross) = 1/2 sum over all (m, n) of Z(m + n tau) cos(pi gcd(m, n))
//   P(a, b)  = sum over j != 0 of Z(j (a + b tau)) [cos(2 pi j / 3) - cos(pi j)],
// and these add up to 1 with the dual's cross. On the square torus (tau = i) they give Newman and
// Ziff's closed forms (Phys. Rev. E 64, 016706, 2001, eqs. 13-15) to every digit.
struct TorusWrapping {
    double either = 0;          // R_e: some cluster wraps (no dual cluster crosses)
    double horizontal = 0;      // R_h: a cluster winds along x (its class has a != 0), or crosses
    double vertical = 0;        // R_v: along y (b != 0)
    double both = 0;            // R_b: along x and along y, one class (a, b != 0) or the cross
    double cross = 0;           // the cross topology alone
    double horizontalOnly = 0;  // the class (1, 0) alone: R_h - R_b on the square torus
};

// Throws std::invalid_argument unless Im tau is from 0.05 to 20 (beyond, one side is so much
// longer than the other that the sums would need more terms than they take, and the values are
// those of a cylinder).
TorusWrapping torusWrapping(std::complex<double> tau);

// The torus the engine builds for a lattice, N x N sites with the lattice's bonds, in the
// embedding where its scaling limit is isotropic: the square torus tau = i; the triangular
// lattice's steps (1, 0), (0, 1) and (1, 1) of unit length, so the period along y is N at 120
// degrees to x, tau = exp(2 pi i / 3); the brick wall as the honeycomb of unit bonds, N sites a
// row sqrt(3)/2 apart and rows 3/2 apart, tau = i sqrt(3). Nothing for the cubic lattice.
std::optional<std::complex<double>> torusShape(LatticeKind lattice);
