#pragma once

#include "ClusterColours.h"

#include "core/Percolation.h"
#include "engine/Sweep.h"

#include <cstdint>
#include <optional>
#include <vector>

// One grid of the page. The openings (by hand or in the trial's random order, the explorer's
// for the same seed and trial) are the truth; two structures follow them:
// - a sweep of one word per cell (the explorer's), for what the page draws and whether the
//   grid percolates: cheap enough to rebuild for any prefix of the order while a slider moves;
// - the console's Percolation, for its figures and forest: after each opening it is asked once
//   whether it percolates, as the console asks, so its work counters read as the console's. Its
//   opening can cost a long path walk each, so it catches up in work() slices bounded by time.
// Nothing here runs longer than the time it is given, apart from one opening of the console
// grid or one construction of it.
class GridSession {
public:
    // Cell bytes written by states(). Plain: closed, open, full (joined to the top row through
    // open cells), spanning (full, in a cluster that also reaches the bottom row). Clusters:
    // closed, spanning, largest (the largest cluster when it does not span), then firstColour + k
    // for the cluster's colour k < ClusterColours::palette, never a neighbour's (ClusterColours).
    enum CellByte : std::uint8_t {
        closedCell = 0,
        openCell = 1,
        fullCell = 2,
        spanningCell = 3,
        largestCell = 4,
        firstColour = 5
    };

    // 1 <= n <= Percolation::maxDim; the caller validates.
    GridSession(int n, bool compression, std::uint64_t seed, std::uint64_t trial);

    int size() const { return n; }
    int cells() const { return n * n; }
    bool compression() const { return withCompression; }
    // The console grid is rebuilt with the new setting and replays the openings in work().
    void setCompression(bool on);

    // Opens a closed cell inside the grid; false (and nothing changes) otherwise.
    bool open(int row, int col);
    // Opens the next closed cell of the random order; the cell, or -1 when every cell is open.
    int step();
    // Steps until `count` cells opened, `target` cells are open, the deadline passes (checked
    // every few cells) or, with stopAtPercolation, the grid starts to percolate; the number
    // opened.
    int advance(int count, int target, double deadlineMs, bool stopAtPercolation);
    // Exactly the first k cells of the random order open: openings after them, or by hand, are
    // undone. The structures that held more rebuild in work().
    void showPrefix(int k);

    // What the page's address records: the openings, how many of them begin as the order does,
    // and where step() looks next in the order (which may be set to any position not before
    // the prefix's end).
    const std::vector<std::uint32_t>& openings() const { return opened; }
    int prefixLength() const { return static_cast<int>(orderPrefix); }
    int nextPosition() const { return static_cast<int>(nextInOrder); }
    void setNextPosition(int position) { nextInOrder = static_cast<std::size_t>(position); }

    // Brings the sweep, then the console grid, up to the openings until the deadline (ms on
    // nowMs()'s clock); whether both are up to date.
    bool work(double deadlineMs);
    bool pictureReady() const { return !rowMajor && swept == opened.size(); }
    bool figuresReady() const { return grid && counted == opened.size(); }
    int countedOpenings() const { return static_cast<int>(counted); }

    int openSites() const { return static_cast<int>(opened.size()); }
    // From the sweep: valid when pictureReady().
    bool percolates() const { return firstPercolation > 0; }
    int percolatedAt() const { return firstPercolation; }  // open cells then; 0 before
    // The console grid, as far as it has counted; valid when work() has built it.
    const Percolation& percolation() const { return *grid; }
    bool hasPercolation() const { return grid.has_value(); }

    // One byte per cell, row by row, as above (valid when pictureReady()).
    const std::vector<std::uint8_t>& states(bool clusters);
    // Goes on with the clusters' picture (ClusterColours) until the deadline; whether
    // clusterStates() is the picture of the openings as they are now.
    bool clusterWork(double deadlineMs);
    // The last clusters' picture made, one byte a cell as states(true); empty before the first.
    const std::vector<std::uint8_t>& clusterStates() const;
    int clusterConflicts() const { return colouring ? colouring->conflicts() : 0; }

    // The plain byte of one cell, inside the grid (valid when pictureReady()).
    std::uint8_t stateOf(int row, int col);

    static double nowMs();

private:
    using Sweep = OpenSweep<std::uint32_t, false>;

    int n;
    bool withCompression;
    std::vector<std::uint32_t> order;  // the trial's whole opening order
    std::size_t nextInOrder = 0;       // where step() looks next
    std::vector<std::uint32_t> opened;
    std::vector<std::uint8_t> isOpen;
    std::size_t orderPrefix = 0;  // opened[0 .. orderPrefix) are order[0 .. orderPrefix)

    // The sweep holds opened[0 .. swept). After a prefix smaller than what it held, it is
    // rebuilt in row order (its memory read in sequence: several times faster than in the
    // opening order); the count at which the prefix first percolated is then the trial's, if
    // known from an earlier pass in order, and otherwise that pass is made.
    Sweep sweep;
    std::size_t swept = 0;
    int firstPercolation = 0;
    bool rowMajor = false;
    std::uint32_t rowMajorNext = 0;  // the next cell the row-order rebuild looks at
    bool rowMajorSpans = false;
    int trialCount = 0;  // open cells when this trial's order first percolates; 0 if not known

    std::optional<Percolation> grid;
    int slicesWaited = 0;  // for room to build `grid`
    std::size_t counted = 0;

    std::vector<std::uint8_t> stateBuffer;

    // Changes with every opening or closing, so that a clusters' picture knows its openings.
    std::uint64_t version = 0;
    std::optional<ClusterColours> colouring;
    std::vector<std::uint32_t> idOfRoot;  // while labelling: a root's cluster id
    std::uint64_t labelledVersion = 0;
    std::uint64_t colouredVersion = ~std::uint64_t{0};
    void labelClusters();

    void append(std::uint32_t cell);
    void sweepOne();
    // Brings the sweep up to the openings, looking at the clock every few cells; whether it is.
    bool catchUpSweep(double deadlineMs);
    std::uint8_t plainState(std::uint32_t cell);
};
