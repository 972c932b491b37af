#include "GridSession.h"

#include "engine/ThresholdTrials.h"

#include <algorithm>
#include <chrono>

namespace {

// Cells handled between two looks at the clock: a few microseconds of sweep work.
constexpr int cellsPerClockCheck = 64;

// The time a slice must have left to build the console grid of side n: about 10 ns a cell.
double constructionRoomMs(int n) {
    return 1e-5 * static_cast<double>(n) * n;
}

}  // namespace

double GridSession::nowMs() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

GridSession::GridSession(int n, bool compression, std::uint64_t seed, std::uint64_t trial)
    : n(n),
      withCompression(compression),
      order(static_cast<std::size_t>(n) * static_cast<std::size_t>(n)),
      isOpen(order.size(), 0),
      sweep(n) {
    ShuffledOrder shuffled = trialOrder(n, seed, trial);
    shuffled.fill(static_cast<std::uint32_t>(order.size()), order.data());
    opened.reserve(order.size());
}

void GridSession::setCompression(bool on) {
    if (on != withCompression) {
        withCompression = on;
        grid.reset();
        counted = 0;
    }
}

void GridSession::append(std::uint32_t cell) {
    if (orderPrefix == opened.size() && order[orderPrefix] == cell) {
        ++orderPrefix;
    }
    // A row-order rebuild reads the open cells themselves: it ends before the cell is added.
    if (rowMajor) {
        catchUpSweep(nowMs() + 1e9);
    }
    opened.push_back(cell);
    isOpen[cell] = 1;
    ++version;
    // The sweep is cheap: it follows at once unless it is rebuilding.
    if (swept + 1 == opened.size()) {
        sweepOne();
    }
}

void GridSession::sweepOne() {
    if (sweep.open(opened[swept++]) && firstPercolation == 0) {
        firstPercolation = static_cast<int>(swept);
        if (swept <= orderPrefix) {
            trialCount = firstPercolation;
        }
    }
}

bool GridSession::catchUpSweep(double deadlineMs) {
    const auto total = static_cast<std::uint32_t>(order.size());
    while (rowMajor) {
        const std::uint32_t end = std::min<std::uint32_t>(rowMajorNext + 1024, total);
        for (; rowMajorNext < end; ++rowMajorNext) {
            if (isOpen[rowMajorNext] && sweep.open(rowMajorNext)) {
                rowMajorSpans = true;
            }
        }
        if (rowMajorNext == total) {
            rowMajor = false;
            swept = opened.size();
            firstPercolation = rowMajorSpans ? trialCount : 0;
            if (rowMajorSpans && trialCount == 0) {
                // When it first percolated needs the pass in order.
                sweep.reset();
                swept = 0;
            }
        }
        if (nowMs() >= deadlineMs) {
            return pictureReady();
        }
    }
    while (!pictureReady()) {
        for (int k = 0; k < cellsPerClockCheck && !pictureReady(); ++k) {
            sweepOne();
        }
        if (nowMs() >= deadlineMs) {
            return pictureReady();
        }
    }
    return true;
}

bool GridSession::open(int row, int col) {
    if (row < 0 || row >= n || col < 0 || col >= n) {
        return false;
    }
    const auto cell = static_cast<std::uint32_t>(row * n + col);
    if (isOpen[cell]) {
        return false;
    }
    append(cell);
    return true;
}

int GridSession::step() {
    while (nextInOrder < order.size()) {
        const std::uint32_t cell = order[nextInOrder++];
        if (!isOpen[cell]) {
            append(cell);
            return static_cast<int>(cell);
        }
    }
    return -1;
}

int GridSession::advance(int count, int target, double deadlineMs, bool stopAtPercolation) {
    // The steps depend on the sweep being current, so a rebuild finishes first.
    if (!catchUpSweep(deadlineMs)) {
        return 0;
    }
    int done = 0;
    while (done < count && openSites() < target) {
        const bool was = percolates();
        if (step() < 0) {
            break;
        }
        ++done;
        if (stopAtPercolation && !was && percolates()) {
            break;
        }
        if (done % cellsPerClockCheck == 0 && nowMs() >= deadlineMs) {
            break;
        }
    }
    return done;
}

void GridSession::showPrefix(int k) {
    ++version;
    const auto wanted = static_cast<std::size_t>(k);
    const std::size_t kept = std::min(orderPrefix, wanted);
    for (std::size_t i = kept; i < opened.size(); ++i) {
        isOpen[opened[i]] = 0;
    }
    opened.resize(kept);
    if (swept > kept || rowMajor) {
        sweep.reset();
        swept = 0;
        firstPercolation = 0;
        rowMajor = true;
        rowMajorNext = 0;
        rowMajorSpans = false;
    }
    if (counted > kept) {
        grid.reset();
        counted = 0;
    }
    orderPrefix = kept;
    for (std::size_t i = kept; i < wanted; ++i) {
        const std::uint32_t cell = order[i];
        opened.push_back(cell);
        isOpen[cell] = 1;
    }
    orderPrefix = wanted;
    nextInOrder = wanted;
}

bool GridSession::work(double deadlineMs) {
    if (!catchUpSweep(deadlineMs)) {
        return false;
    }
    if (!grid) {
        // Building the console grid cannot be cut short (about 10 ms at 1024 x 1024): it waits
        // for a slice with room for it, but not past a few, since where drawing takes most of a
        // frame no slice has that room and the figures would never be counted.
        constexpr int mostSlicesWaited = 3;
        if (deadlineMs - nowMs() < constructionRoomMs(n) && slicesWaited < mostSlicesWaited) {
            ++slicesWaited;
            return false;
        }
        slicesWaited = 0;
        grid.emplace(n, false, withCompression);
        counted = 0;
        if (nowMs() >= deadlineMs) {
            return figuresReady();
        }
    }
    while (counted < opened.size()) {
        const std::uint32_t cell = opened[counted++];
        grid->doOpen(static_cast<int>(cell) / n, static_cast<int>(cell) % n);
        grid->percolates();
        if (nowMs() >= deadlineMs) {
            break;
        }
    }
    return figuresReady();
}

std::uint8_t GridSession::stateOf(int row, int col) {
    return plainState(static_cast<std::uint32_t>(row * n + col));
}

std::uint8_t GridSession::plainState(std::uint32_t cell) {
    if (!isOpen[cell]) {
        return closedCell;
    }
    const std::uint32_t root = sweep.find(cell);
    return !sweep.reachesTop(root) ? openCell : sweep.reachesBottom(root) ? spanningCell : fullCell;
}

const std::vector<std::uint8_t>& GridSession::states(bool clusters) {
    if (clusters) {
        // All at once: the page itself goes through clusterWork() in slices.
        while (pictureReady() && !clusterWork(nowMs() + 1e9)) {
        }
        if (!clusterStates().empty()) {
            return clusterStates();
        }
    }
    const auto total = static_cast<std::uint32_t>(order.size());
    stateBuffer.assign(total, closedCell);
    if (pictureReady()) {
        for (std::uint32_t cell = 0; cell < total; ++cell) {
            stateBuffer[cell] = plainState(cell);
        }
    }
    return stateBuffer;
}

void GridSession::labelClusters() {
    const auto total = static_cast<std::uint32_t>(order.size());
    idOfRoot.resize(total, ClusterColours::none);
    colouring->begin();
    std::vector<std::uint32_t> seen;
    for (std::uint32_t cell = 0; cell < total; ++cell) {
        if (!isOpen[cell]) {
            continue;
        }
        const std::uint32_t root = sweep.find(cell);
        std::uint32_t& id = idOfRoot[root];
        if (id == ClusterColours::none) {
            id = colouring->addCluster(root, static_cast<std::uint32_t>(sweep.clusterSize(root)),
                                       sweep.reachesTop(root) && sweep.reachesBottom(root));
            seen.push_back(root);
        }
        colouring->label(cell, id);
    }
    for (const std::uint32_t root : seen) {
        idOfRoot[root] = ClusterColours::none;
    }
    labelledVersion = version;
}

bool GridSession::clusterWork(double deadlineMs) {
    if (!pictureReady()) {
        return false;
    }
    if (!colouring) {
        colouring.emplace(
            n, ClusterColours::Bytes{closedCell, spanningCell, largestCell, firstColour});
    }
    if (!colouring->busy()) {
        if (colouredVersion == version) {
            return true;
        }
        labelClusters();
    }
    if (colouring->work(deadlineMs, &nowMs)) {
        colouredVersion = labelledVersion;
    }
    return !colouring->busy() && colouredVersion == version;
}

const std::vector<std::uint8_t>& GridSession::clusterStates() const {
    static const std::vector<std::uint8_t> nothing;
    return colouring ? colouring->picture() : nothing;
}
