#pragma once

// Deliberately simple reference models for checking the union-find structure and the grid.

#include "core/UnionFind.h"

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

}  // namespace model
