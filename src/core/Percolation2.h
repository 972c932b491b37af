#pragma once

// A second percolation interface with placeholder bodies: every query has a fixed answer and
// nothing is stored. It is kept beside Percolation and is not used by it.
class Percolation2 {
public:
    explicit Percolation2(int n);

    void open(int row, int col);
    bool isOpen(int row, int col) const;  // always false
    bool isFull(int row, int col) const;  // always false
    int numberOfOpenSites() const;        // always 0
    bool percolates() const;              // always false
};
