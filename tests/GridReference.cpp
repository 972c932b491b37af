// Runs grid operations read from standard input on the native library and writes the figures
// after each, one JSON object a line: the reference the page's WebAssembly build is checked
// against. Operations, one a line:
//   grid N COMPRESSION SEED TRIAL   a new N x N grid (COMPRESSION 0 or 1) and its random order
//   open ROW COL                    open a cell, if it is inside and closed
//   step                            open the next closed cell of the random order
#include "core/Percolation.h"
#include "engine/ThresholdTrials.h"

#include <cstdint>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

namespace {

struct Session {
    Percolation grid;
    ShuffledOrder order;
    bool percolates = false;

    Session(int n, bool compression, std::uint64_t seed, std::uint64_t trial)
        : grid(n, false, compression), order(trialOrder(n, seed, trial)) {}

    // The grid is asked once after each opening, as the console asks it.
    void opened(int row, int col) {
        grid.doOpen(row, col);
        percolates = grid.percolates();
    }
};

void report(Session& s) {
    const int n = s.grid.dim;
    std::string full;
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            full += s.grid.isFull(r, c) ? '1' : '0';
        }
    }
    std::ostringstream parents;
    for (std::size_t i = 0; i < s.grid.uf.parents.size(); ++i) {
        parents << (i == 0 ? "" : ",") << s.grid.uf.parents[i];
    }
    std::cout << "{\"open\":" << s.grid.openCount << ",\"groups\":" << s.grid.uf.countGroups()
              << ",\"largest\":" << s.grid.uf.largestGroup()
              << ",\"longest\":" << s.grid.uf.longestPathUF()
              << ",\"compare\":" << s.grid.uf.compareCount
              << ",\"access\":" << s.grid.uf.accessCount
              << ",\"percolates\":" << (s.percolates ? "true" : "false") << ",\"full\":\"" << full
              << "\",\"parents\":[" << parents.str() << "]}\n";
}

}  // namespace

int main() {
    std::unique_ptr<Session> session;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string op;
        words >> op;
        if (op == "grid") {
            int n = 0;
            int compression = 0;
            std::uint64_t seed = 0;
            std::uint64_t trial = 0;
            words >> n >> compression >> seed >> trial;
            session = std::make_unique<Session>(n, compression != 0, seed, trial);
        } else if (op == "open" && session) {
            int row = -1;
            int col = -1;
            words >> row >> col;
            const int n = session->grid.dim;
            if (row >= 0 && row < n && col >= 0 && col < n && !session->grid.grid[row][col]) {
                session->opened(row, col);
            }
        } else if (op == "step" && session) {
            const int n = session->grid.dim;
            const auto cells = static_cast<std::uint32_t>(n * n);
            while (session->order.drawn() < cells) {
                const auto cell = static_cast<int>(session->order.next());
                if (!session->grid.grid[cell / n][cell % n]) {
                    session->opened(cell / n, cell % n);
                    break;
                }
            }
        } else {
            std::cerr << "grid_reference: unknown operation (grid, open, step)\n";
            return 2;
        }
        if (session) {
            report(*session);
        }
    }
    return 0;
}
