#pragma once

#include "base/Kinds.h"
#include "exact/SpanningCounts.h"

#include <atomic>
#include <cstdint>
#include <limits>

// Exact spanning counts on open boundaries for the lattices and models the square sites' own
// transfer matrix (SpanningCounts.h) does not count: bonds of the square lattice (every site
// present, S(k) counting the configurations of k open bonds that join the top row to the bottom
// row) and sites of the triangular lattice as the engine embeds it ((r, c) joined to (r, c + 1),
// (r + 1, c) and (r + 1, c + 1)). The grid is `width` sites wide and `height` high; the
// explorer's N x N is width = height = N.
//
// A transfer matrix over the sites in row-major order. A state is the frontier, the last
// `width` sites added (and, on the triangular lattice, the site above-left of the next one),
// each closed or labelled by its cluster: every cluster that touches the top row shares one
// label, the others are numbered in order of first appearance. Under bonds every site is
// present and a site adds the bonds up and to the left of it, each open or closed; under sites
// a site is open or closed. Each state carries its counts by the number of open elements, in
// as many 64-bit words as the counts so far need. A frontier without the top's cluster can no
// longer span and is dropped; a configuration that spans (a bottom-row site joined to the top)
// leaves the states for one count polynomial that every later element doubles.

// The sides percolation-exact takes for the lattice and model on open boundaries: the square
// lattice's sites have their own transfer matrix (maxExactSide); the others stop where the
// counts of the widest step pass a few GiB.
int maxLatticeExactSide(LatticeKind lattice, Model model);

// Whether latticeCounts counts the lattice and model (square bonds, triangular sites, and
// square sites, which check the others against the square sites' own transfer matrix).
bool latticeCounted(LatticeKind lattice, Model model);

// 1 <= width, height; width <= 24. `memoryLimit` bounds the states' counts (the frontiers and
// their hash come on top): beyond it ExactMemoryExceeded is thrown. Once `cancel` (if given)
// is set, throws ExactCancelled within a site's step. The result's `n` is the height.
SpanningCounts latticeCounts(LatticeKind lattice, Model model, int width, int height,
                             std::uint64_t memoryLimit = std::numeric_limits<std::uint64_t>::max(),
                             const std::atomic<bool>* cancel = nullptr);

// About the memory latticeCounts of the n x n grid takes at its peak, from the measured growth
// of its states: for refusing a size before the work starts.
std::uint64_t latticeBytesEstimate(LatticeKind lattice, Model model, int n);
