#pragma once

#include "UnionFind.h"

#include <vector>

// An n x n grid of closed and open cells. Cell (row, col) is union-find element row*dim + col;
// topUF and bottomUF stand above the top row and below the bottom row, and the grid percolates
// when they share a group. Rows and columns count from 0 at the top left.
class Percolation {
public:
    // The largest side for which dim*dim + 2 fits in an int.
    static constexpr int maxDim = 46340;

    std::vector<std::vector<bool>> grid;  // grid[row][col]: open
    int openCount;
    int dim;
    bool debug;
    UnionFind uf;
    int topUF;
    int bottomUF;

    // Throws std::invalid_argument unless 0 <= n <= maxDim.
    Percolation(int n, bool _debug, bool doCompression);

    int convertRowCol(int r, int c) const;
    // Throws the text "doOpen(): row or col is out of range" (a const char*) for a cell outside.
    void doOpen(int row, int col);
    bool percolates();
    void printGrid() const;
};
