#pragma once

#include "core/UnionFind.h"

#include <optional>
#include <string>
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
    bool percolates() { return uf.isConnected(topUF, bottomUF); }
    void printGrid() const;

    // The queries below refuse a cell outside the grid as doOpen does.
    bool isOpen(int row, int col) const;
    // Open and joined to an open top-row cell through open cells. Answered by a second structure
    // without the bottom element and with top-row cells joined only once open, so neither
    // closed top-row cells nor the bottom element (after percolation) make a cell full. It is
    // built on the first call and kept up to date by doOpen from then on.
    bool isFull(int row, int col);
    int numberOfOpenSites() const;  // openCount

private:
    std::optional<UnionFind> fillUF;  // cells, then the top element at dim*dim

    // The drawing's lines (title, header, top rule, rows, bottom rule), each with its line end,
    // kept once drawn for grids up to maxKeptDrawing (about 12 MB at most) and updated by
    // doOpen; cells opened by writing to grid directly are not drawn from then on.
    static constexpr int maxKeptDrawing = 2048;
    mutable std::vector<std::string> drawing;
    std::string drawnLine(int index) const;

    void checkCell(int row, int col) const;
    void joinFill(int row, int col);
};
