#include "GridSession.h"

#include "explorer/ThresholdTrials.h"

GridSession::GridSession(int n, bool compression, std::uint64_t seed, std::uint64_t trial)
    : grid(n, false, compression), order(trialOrder(n, seed, trial)) {}

void GridSession::setCompression(bool on) {
    if (on == compression()) {
        return;
    }
    grid = Percolation(grid.dim, false, on);
    percolated = false;
    firstPercolation = 0;
    const std::vector<int> replay = std::move(opened);
    opened.clear();
    for (const int cell : replay) {
        grid.doOpen(cell / grid.dim, cell % grid.dim);
        record(cell);
    }
}

void GridSession::record(int cell) {
    opened.push_back(cell);
    if (grid.percolates() && !percolated) {
        percolated = true;
        firstPercolation = grid.openCount;
    }
}

bool GridSession::open(int row, int col) {
    const int n = grid.dim;
    if (row < 0 || row >= n || col < 0 || col >= n || grid.grid[row][col]) {
        return false;
    }
    grid.doOpen(row, col);
    record(grid.convertRowCol(row, col));
    return true;
}

int GridSession::step() {
    const int n = grid.dim;
    const auto cells = static_cast<std::uint32_t>(n) * static_cast<std::uint32_t>(n);
    while (order.drawn() < cells) {
        const auto cell = static_cast<int>(order.next());
        if (!grid.grid[cell / n][cell % n]) {
            grid.doOpen(cell / n, cell % n);
            record(cell);
            return cell;
        }
    }
    return -1;
}

int GridSession::fillTo(int target) {
    int count = 0;
    while (grid.openCount < target && step() >= 0) {
        ++count;
    }
    return count;
}

const std::vector<GridSession::State>& GridSession::states() {
    const int n = grid.dim;
    stateBuffer.assign(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), State::closed);
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            if (grid.grid[r][c]) {
                stateBuffer[static_cast<std::size_t>(r * n + c)] =
                    grid.isFull(r, c) ? State::full : State::open;
            }
        }
    }
    if (!percolated) {
        return stateBuffer;
    }
    // The clusters that span: flood the full cells from those of the bottom row.
    queue.clear();
    for (int c = 0; c < n; ++c) {
        const int cell = (n - 1) * n + c;
        if (stateBuffer[static_cast<std::size_t>(cell)] == State::full) {
            stateBuffer[static_cast<std::size_t>(cell)] = State::spanning;
            queue.push_back(cell);
        }
    }
    auto visit = [&](int cell) {
        State& state = stateBuffer[static_cast<std::size_t>(cell)];
        if (state == State::full) {
            state = State::spanning;
            queue.push_back(cell);
        }
    };
    for (std::size_t next = 0; next < queue.size(); ++next) {
        const int cell = queue[next];
        const int r = cell / n;
        const int c = cell % n;
        if (r > 0) {
            visit(cell - n);
        }
        if (r < n - 1) {
            visit(cell + n);
        }
        if (c > 0) {
            visit(cell - 1);
        }
        if (c < n - 1) {
            visit(cell + 1);
        }
    }
    return stateBuffer;
}
