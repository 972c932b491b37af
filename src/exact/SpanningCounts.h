#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Exact counts for site percolation on the n x n square lattice with open boundaries: S(k), the
// number of the C(n², k) configurations with k open sites in which open sites join the top row
// to the bottom row, for k = 0 .. n². From them every figure of a uniformly random opening order
// follows exactly: P(spans | k open) = S(k) / C(n², k), and R_n(p) = sum_k S(k) p^k (1-p)^(n²-k).
//
// A transfer matrix over the sites in row-major order (the method of Derrida and Vannimenus and
// of Mertens' exact site-percolation polynomials): a state is the frontier of the last n sites,
// each closed or labelled by its cluster, with a flag per cluster for touching the top row; each
// state carries its counts by the number of open sites. A configuration whose frontier has no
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
    std::size_t bytes = 0;              // memory the states took at the widest step
};

// 1 <= n <= maxExactSide.
SpanningCounts spanningCounts(int n);

constexpr int maxExactSide = 16;
