#include "core/Percolation2.h"

Percolation2::Percolation2(int /*n*/) {}

void Percolation2::open(int /*row*/, int /*col*/) {}

bool Percolation2::isOpen(int /*row*/, int /*col*/) const {
    return false;
}

bool Percolation2::isFull(int /*row*/, int /*col*/) const {
    return false;
}

int Percolation2::numberOfOpenSites() const {
    return 0;
}

bool Percolation2::percolates() const {
    return false;
}
