#pragma once

// Deliberately simple reference models for checking the union-find structure and the grid.

#include "core/UnionFind.h"

#include <cstdint>
#include <string>
#include <vector>

namespace model {

using Cells = std::vector<std::vector<bool>>;  // [row][col], true when open

// The structure's data model invariants: parents in range, every chain ends at a root, a root's
// groupSize counts its members and others hold 0, groupCount counts the roots. Returns "" when
// they hold, otherwise what is wrong.
std::string checkInvariants(const UnionFind& uf);

// Connectivity by brute force: a label per element, relabelled on every join.
class Labels {
public:
    explicit Labels(int n);
    void join(int a, int b);
    bool connected(int a, int b) const { return label[a] == label[b]; }
    int groups() const;
    // Takes the partition of uf as it is (after operations the model cannot follow).
    void adopt(const UnionFind& uf);

    std::vector<int> label;
};

// Whether the roots of uf split the elements exactly as labels does; "" when they do.
std::string checkPartition(const UnionFind& uf, const Labels& labels);

// The root of a without touching the structure.
int rootOf(const UnionFind& uf, int a);

// Open cells reachable from the open top-row cells through open cells.
Cells floodFromTop(const Cells& open);

// Percolation as the grid defines it: a one-cell grid always percolates (its cell is in both
// rows); otherwise an open bottom-row cell must be reachable from the top.
bool percolates(const Cells& open);

// The clusters of an n x n lattice's open cells (row-major, true when open) by breadth-first
// search, on the plane or on the torus. On the torus each cluster is laid out in the unwrapped
// plane as the search reaches it; an edge whose two ends disagree with that layout closes a
// loop around the torus, horizontally when they disagree in x, vertically when in y.
struct Clusters {
    std::vector<int> label;  // per cell; -1 when closed
    std::vector<long long> sizes;
    bool wrapsHorizontally = false;
    bool wrapsVertically = false;
    bool wrapsDeep = false;  // along z, on the cubic lattice
    bool spans = false;      // open lattice: a cluster holds a top-row and a bottom-row cell

    long long largest() const;
    unsigned long long sumOfSquares() const;
};
Clusters clusters(const std::vector<bool>& open, int n, bool periodic);

// The exact wrapping law of an n x n torus from all 2^(n*n) configurations: for each number k
// of open sites, the fraction of configurations in which a cluster wraps horizontally, either
// way, both ways. Wrapping only grows as sites open, so that fraction is also the chance that a
// uniformly random opening order has wrapped within k openings.
struct WrappingLaw {
    std::vector<double> horizontal, either, both;
    // The mean number of open sites when a cluster first wraps either way.
    double meanFirstWrap() const;
    // A law at occupation p: sum over k of B(n*n, k, p) byCount[k].
    static double at(const std::vector<double>& byCount, double p);
};
WrappingLaw wrappingLaw(int n);

// For k = 0 .. n*n, how many configurations of the n x n grid with k open sites join the top
// row to the bottom, from all 2^(n*n) of them (1 <= n <= 5), each flooded a row of bits at a
// time.
std::vector<std::uint64_t> spanningByCount(int n);

// For k = 0 .. n*n, how many configurations of the n x n torus with k open sites have a cluster
// that wraps either way, from all 2^(n*n) of them (1 <= n <= 5), each flooded with its sites'
// unwrapped positions.
std::vector<std::uint64_t> wrappingByCount(int n);

}  // namespace model
