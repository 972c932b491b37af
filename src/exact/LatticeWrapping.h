#pragma once

#include "base/Kinds.h"
#include "exact/SpanningCounts.h"

#include <atomic>
#include <cstdint>
#include <limits>

// Exact wrapping counts on the n x n torus for the square lattice's bonds (2n² bonds, every site
// present) and the triangular lattice's sites as the engine embeds it (a rhombic torus): W(k),
// the configurations of k open elements in which some cluster wraps, horizontally or
// vertically (the explorer's event "first wrap either way").
//
// A transfer matrix on the cylinder, as the square sites' (WrappingCounts.h) but with no first
// row fixed: a state is the frontier of the last n sites, the first row's n sites (and on the
// triangular lattice the site above-left of the next one), each closed or labelled by its
// cluster with its horizontal winding relative to the cluster; a join of two sites of one
// cluster whose windings disagree wraps, and the configuration leaves the states for one count
// polynomial. At the end the last row is joined to the first across the seam (its bonds open or
// closed under bonds) in a small union-find that keeps each cluster's frame.

// The sides counted: square bonds 2 to 6 (6 x 6 took 85 s and 7 GiB, 7 would take about 20 times
// more), triangular sites 1 to 7 (7 x 7 took 26 s and 2.9 GiB, 8 about 10 times more).
bool latticeWrappingCounted(LatticeKind lattice, Model model);
int maxLatticeWrappingSide(LatticeKind lattice, Model model);

// About the memory latticeWrappingCounts of side n takes at its peak, from the measured growth
// of its states: for refusing a size before the work starts.
std::uint64_t latticeWrappingBytesEstimate(LatticeKind lattice, Model model, int n);

// Square bonds 2 <= n <= 6, triangular sites 1 <= n <= 7. The result's
// `spanning` holds W(k) and `periodic` is set. `memoryLimit` bounds the states' counts; beyond
// it ExactMemoryExceeded is thrown. Once `cancel` (if given) is set, throws ExactCancelled.
SpanningCounts latticeWrappingCounts(
    LatticeKind lattice, Model model, int n,
    std::uint64_t memoryLimit = std::numeric_limits<std::uint64_t>::max(),
    const std::atomic<bool>* cancel = nullptr);
