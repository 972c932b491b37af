#include "core/Percolation.h"

#include <iostream>
#include <stdexcept>
#include <string>

namespace {

// Validates n, writes the grid's construction trace and allocates the closed cells; run as the
// first member initialiser so that the trace precedes the union-find structure's own.
std::vector<std::vector<bool>> closedGrid(int n, bool debug) {
    if (n < 0 || n > Percolation::maxDim) {
        throw std::invalid_argument("Percolation: the grid dimension must be from 0 to " +
                                    std::to_string(Percolation::maxDim));
    }
    if (debug) {
        std::cout << "Pecolation Constructor: Creating " << n << " by " << n << " percolation grid"
                  << std::endl;
    }
    const auto side = static_cast<std::size_t>(n);
    return std::vector<std::vector<bool>>(side, std::vector<bool>(side, false));
}

// One line to standard output and a flush, without the formatting machinery's per-call work.
void writeFlushed(const std::string& line) {
    std::streambuf* out = std::cout.rdbuf();
    const auto size = static_cast<std::streamsize>(line.size());
    if (out == nullptr || out->sputn(line.data(), size) != size || out->pubsync() != 0) {
        std::cout.setstate(std::ios::badbit);
    }
}

}  // namespace

Percolation::Percolation(int n, bool _debug, bool doCompression)
    : grid(closedGrid(n, _debug)),
      openCount(0),
      dim(n),
      debug(_debug),
      uf(n * n + 2, _debug, doCompression),
      topUF(n * n),
      bottomUF(n * n + 1) {
    for (int c = 0; c < n; ++c) {
        uf.unify(topUF, c);
    }
    for (int c = 0; c < n; ++c) {
        uf.unify(bottomUF, convertRowCol(n - 1, c));
    }
}

int Percolation::convertRowCol(int r, int c) const {
    return r * dim + c;
}

void Percolation::checkCell(int row, int col) const {
    if (row < 0 || col > dim - 1 || col < 0 || row > dim - 1) {
        throw "doOpen(): row or col is out of range";
    }
}

void Percolation::doOpen(int row, int col) {
    checkCell(row, col);
    if (grid[row][col]) {
        return;
    }
    grid[row][col] = true;
    ++openCount;
    if (debug) {
        std::cout << "doOpen() openning  row, col = " << row << ", " << col << std::endl;
    }
    const int cell = convertRowCol(row, col);
    if (row > 0 && grid[row - 1][col]) {
        uf.unify(convertRowCol(row - 1, col), cell);
    }
    if (row < dim - 1 && grid[row + 1][col]) {
        uf.unify(convertRowCol(row + 1, col), cell);
    }
    if (col > 0 && grid[row][col - 1]) {
        uf.unify(convertRowCol(row, col - 1), cell);
    }
    if (col < dim - 1 && grid[row][col + 1]) {
        uf.unify(convertRowCol(row, col + 1), cell);
    }
    if (fillUF) {
        joinFill(row, col);
    }
    if (!drawing.empty()) {
        std::string& line = drawing[3 + static_cast<std::size_t>(row)];
        line[line.size() - 3 * static_cast<std::size_t>(dim - col) - 1] = 'o';
    }
}

void Percolation::joinFill(int row, int col) {
    const int cell = convertRowCol(row, col);
    if (row == 0) {
        fillUF->unify(dim * dim, cell);
    }
    if (row > 0 && grid[row - 1][col]) {
        fillUF->unify(convertRowCol(row - 1, col), cell);
    }
    if (row < dim - 1 && grid[row + 1][col]) {
        fillUF->unify(convertRowCol(row + 1, col), cell);
    }
    if (col > 0 && grid[row][col - 1]) {
        fillUF->unify(convertRowCol(row, col - 1), cell);
    }
    if (col < dim - 1 && grid[row][col + 1]) {
        fillUF->unify(convertRowCol(row, col + 1), cell);
    }
}

bool Percolation::isOpen(int row, int col) const {
    checkCell(row, col);
    return grid[row][col];
}

bool Percolation::isFull(int row, int col) {
    checkCell(row, col);
    if (!grid[row][col]) {
        return false;
    }
    if (!fillUF) {
        fillUF.emplace(dim * dim + 1, false, true);
        for (int r = 0; r < dim; ++r) {
            for (int c = 0; c < dim; ++c) {
                if (grid[r][c]) {
                    joinFill(r, c);
                }
            }
        }
    }
    return fillUF->isConnected(dim * dim, convertRowCol(row, col));
}

int Percolation::numberOfOpenSites() const {
    return openCount;
}

std::string Percolation::drawnLine(int index) const {
    std::string line;
    if (index == 0) {
        line = "printGrid():" + std::to_string(dim) + "(o means open)";
    } else if (index == 1) {
        line = "   ";
        for (int c = 0; c < dim; ++c) {
            if (c <= 9) {
                line += ' ';
            }
            line += std::to_string(c);
            line += ' ';
        }
    } else if (index == 2 || index == dim + 3) {
        line = index == 2 ? "   " : " ";
        for (int c = 0; c < dim; ++c) {
            line += " - ";
        }
        line += ' ';
    } else {
        const int r = index - 3;
        line = std::to_string(r);
        line += r <= 9 ? " |" : "|";
        const std::size_t first = line.size();
        line.append(static_cast<std::size_t>(dim) * 3, ' ');
        for (int c = 0; c < dim; ++c) {
            if (grid[r][c]) {
                line[first + 3 * static_cast<std::size_t>(c) + 1] = 'o';
            }
        }
        line += '|';
    }
    line += '\n';
    return line;
}

void Percolation::printGrid() const {
    // The console draws the whole grid after every opening, so the lines are kept once drawn
    // and doOpen marks each opened cell in them; larger grids are drawn afresh, a line at a time.
    const int lines = dim + 4;
    if (drawing.empty() && dim <= maxKeptDrawing) {
        for (int i = 0; i < lines; ++i) {
            drawing.push_back(drawnLine(i));
        }
    }
    for (int i = 0; i < lines; ++i) {
        if (drawing.empty()) {
            writeFlushed(drawnLine(i));
        } else {
            writeFlushed(drawing[static_cast<std::size_t>(i)]);
        }
    }
}
