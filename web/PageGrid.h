#pragma once

#include "GridSession.h"
#include "Marshal.h"

#include "analysis/SizeCrossings.h"
#include "analysis/Wrapping.h"
#include "base/Bytes.h"
#include "base/KnownThresholds.h"
#include "exact/ExactFigures.h"
#include "exact/SpanningCounts.h"

#include "analysis/ThresholdStatistics.h"
#include "arguments/Limits.h"
#include "engine/Lattice.h"
#include "engine/Study.h"
#include "engine/ThresholdTrials.h"
#include "writers/EstimateJson.h"
#include "writers/EstimateText.h"
#include "writers/SvgPlot.h"

#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace page {

class PageGrid {
    static int sideOf(double side) {
        const std::optional<int> n =
            std::isnan(side) ? std::nullopt
                             : wholeInt(std::clamp(side, 1.0, static_cast<double>(maxSide)));
        if (!n) {
            raise(limits::refusal("the grid size", "a whole number", shownNumber(side)));
        }
        return *n;
    }

public:
    // A side below 1 or above the most is taken as that bound; one not a whole number raises.
    PageGrid(double side, bool compression, const std::string& seed, const std::string& trial)
        : session(sideOf(side), compression, seedOf(seed), trialOf(trial)) {}

    int size() const { return session.size(); }
    bool compression() const { return session.compression(); }
    void setCompression(bool on) { session.setCompression(on); }
    bool open(int row, int col) { return session.open(row, col); }
    int step() { return session.step(); }
    // Steps for at most `ms` milliseconds; see GridSession::advance.
    int advance(int count, int target, double ms, bool stopAtPercolation) {
        if (count <= 0 || !(ms >= 0)) {
            return 0;
        }
        return session.advance(count, target, GridSession::nowMs() + ms, stopAtPercolation);
    }
    // Whether k was a number of cells the grid has (and so was shown).
    bool showPrefix(int k) {
        if (k < 0 || k > session.cells()) {
            return false;
        }
        session.showPrefix(k);
        return true;
    }
    // The grid an address describes: the first k cells of the order, then `cells` (element
    // numbers) opened by hand, then step() going on from position `next`; false (and only the
    // prefix shown) if any of them is not one the grid can have.
    bool restore(int k, const val& cells, int next) {
        if (!showPrefix(k)) {
            return false;
        }
        const int total = session.cells();
        bool ok = true;
        for (const int cell : emscripten::vecFromJSArray<int>(cells)) {
            ok = cell >= 0 && cell < total &&
                 session.open(cell / session.size(), cell % session.size()) && ok;
        }
        if (next >= k && next <= total) {
            session.setNextPosition(next);
        } else {
            ok = false;
        }
        return ok;
    }
    val openings() const { return view(session.openings()); }
    int prefixLength() const { return session.prefixLength(); }
    int nextPosition() const { return session.nextPosition(); }
    bool work(double ms) { return session.work(GridSession::nowMs() + (ms >= 0 ? ms : 0)); }
    bool pictureReady() const { return session.pictureReady(); }
    bool figuresReady() const { return session.figuresReady(); }
    int countedOpenings() const { return session.countedOpenings(); }
    bool percolates() const { return session.percolates(); }
    int percolatedAt() const { return session.percolatedAt(); }
    int openSites() const { return session.openSites(); }

    // The console grid's figures, as far as it has counted the openings (0 before it is built).
    int groups() const { return built() ? grid().uf.countGroups() : 0; }
    int largestGroup() const { return built() ? grid().uf.largestGroup() : 0; }
    int longestPath() const { return built() ? grid().uf.longestPathUF() : 0; }
    // Exact as doubles up to 2^53, far beyond what a page can do.
    double compareCount() const {
        return built() ? static_cast<double>(grid().uf.compareCount) : 0;
    }
    double accessCount() const { return built() ? static_cast<double>(grid().uf.accessCount) : 0; }
    int topElement() const { return session.cells(); }
    int bottomElement() const { return session.cells() + 1; }

    // Views into the module's memory: valid until the next call that may allocate.
    val states(bool clusters) { return view(session.states(clusters)); }
    // The clusters' picture in slices: goes on for at most `ms`; whether clusterStates() shows
    // the openings as they are now. clusterStates() is the last picture made (empty before).
    bool clusterWork(double ms) {
        return session.clusterWork(GridSession::nowMs() + (ms >= 0 ? ms : 0));
    }
    val clusterStates() const { return view(session.clusterStates()); }
    int clusterConflicts() const { return session.clusterConflicts(); }
    // closed (0), open (1), full (2) or spanning (3); closed outside the grid or before the
    // picture is ready.
    int cellState(int row, int col) {
        const int n = session.size();
        if (row < 0 || row >= n || col < 0 || col >= n || !session.pictureReady()) {
            return 0;
        }
        return session.stateOf(row, col);
    }
    val parents() const { return view(built() ? grid().uf.parents : noInts()); }

private:
    GridSession session;

    bool built() const { return session.hasPercolation(); }
    const Percolation& grid() const { return session.percolation(); }
};

}  // namespace page
