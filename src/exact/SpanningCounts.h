#pragma once

#include "base/Kinds.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

// Exact counts for site percolation on the n x n square lattice with open boundaries: S(k), the
// number of the C(n², k) configurations with k open sites in which open sites join the top row
// to the bottom row, for k = 0 .. n². From them every figure of a uniformly random opening order
// follows exactly: P(spans | k open) = S(k) / C(n², k), and R_n(p) = sum_k S(k) p^k (1-p)^(n²-k).
//
// A transfer matrix over the sites in row-major order (the method of Derrida and Vannimenus and
// of Mertens' exact site-percolation polynomials): a state is the frontier of the last n sites,
// each closed or labelled by its cluster, with a flag per cluster for touching the top row (all
// clusters that touch it share one label: for spanning they are one, and a cluster off the top
// with a single frontier site that has one neighbour still to come counts as closed); each state
// carries its counts by the number of open sites. A configuration whose frontier has no
// cluster joined to the top can no longer span and is dropped; one that spans leaves the
// states for a single count polynomial that every later site doubles.

// An unsigned integer of a fixed number of 64-bit words, little end first, wide enough for
// every count of the size it is made for.
struct BigCount {
    std::vector<std::uint64_t> words;

    std::string decimal() const;
    double toDouble() const;
};

struct SpanningCounts {
    int n = 0;
    std::vector<BigCount> spanning;     // S(k), k = 0 .. n²
    std::size_t largestStateCount = 0;  // frontier states at the widest step
    std::size_t bytes = 0;              // memory the states' counts took at the peak
    bool periodic = false;              // the torus's wrapping counts (WrappingCounts.h)
    // What was counted: S(k) is by open elements of the model (LatticeCounts.h counts square
    // bonds and triangular sites), k = 0 .. elements.
    LatticeKind lattice = LatticeKind::square;
    Model model = Model::site;
};

// Thrown when a caller's cancel flag stopped the counting.
struct ExactCancelled : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Thrown when the counts would take more than the memory allowed them.
struct ExactMemoryExceeded : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// 1 <= n <= maxExactSide. The counts are kept modulo 2^64 and primes below 2^63, one word a
// residue, and rebuilt exactly at the end (Residues.h); S(k) for k <= n²/2 from counting open
// sites and the rest from counting closed ones, each truncated there. `lanes` moduli are counted
// in one pass over the sites (0: as many as `memoryLimit` holds, as evenly as the passes allow),
// on `threads` threads; the counts do not depend on either. The counts' arenas stay within
// `memoryLimit` bytes (the hashes of the frontiers and the states' lists come on top).
// Once `cancel` (if given) is set, throws ExactCancelled within a site's step.
SpanningCounts spanningCounts(int n,
                              std::uint64_t memoryLimit = std::numeric_limits<std::uint64_t>::max(),
                              int threads = 1, int lanes = 0,
                              const std::atomic<bool>* cancel = nullptr);

constexpr int maxExactSide = 16;

// About the memory a pass of spanningCounts(n) with `lanes` moduli takes at its peak, from the
// measured growth of its states: for refusing a size before the work starts.
std::uint64_t exactBytesEstimate(int n, int lanes = 1);
