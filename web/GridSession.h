#pragma once

#include "core/Percolation.h"
#include "explorer/ShuffledOrder.h"

#include <cstdint>
#include <vector>

// One grid of the page: a Percolation grid, the explorer's opening order for its seed and
// trial, and the openings made so far, so that switching compression rebuilds the grid and
// replays them. After each opening the grid is asked once whether it percolates, as the console
// and the explorer ask, so the work counters read the same as theirs would.
class GridSession {
public:
    // Cell states written by states().
    enum class State : std::uint8_t { closed = 0, open = 1, full = 2, spanning = 3 };

    // 1 <= n <= Percolation::maxDim; the caller validates.
    GridSession(int n, bool compression, std::uint64_t seed, std::uint64_t trial);

    int size() const { return grid.dim; }
    bool compression() const { return grid.uf.doCompression; }
    void setCompression(bool on);

    // Opens a closed cell inside the grid; false (and nothing changes) otherwise.
    bool open(int row, int col);
    // Opens the next closed cell of the random order; the cell, or -1 when every cell is open.
    int step();
    // Steps until at least `target` cells are open; the number of cells opened.
    int fillTo(int target);

    bool percolates() const { return percolated; }
    int percolatedAt() const { return firstPercolation; }  // open cells then; 0 before
    const Percolation& percolation() const { return grid; }

    // One state per cell, row by row: closed, open, full (joined to the top row through open
    // cells), or spanning (full and in a cluster that also reaches the bottom row).
    const std::vector<State>& states();

private:
    Percolation grid;
    ShuffledOrder order;
    std::vector<int> opened;  // cells in the order they were opened
    bool percolated = false;
    int firstPercolation = 0;
    std::vector<State> stateBuffer;
    std::vector<int> queue;

    void record(int cell);
};
