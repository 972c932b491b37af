#pragma once

#include "arguments/Limits.h"
#include "base/Kinds.h"
#include "base/KnownThresholds.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What a run computes, as its printers describe it: a plain value that the command's plan
// extends and that any front end can fill in, so that titles, summaries and plots are built in
// one place.
namespace stats {

struct RunDescription {
    std::vector<int> sizes;                // as given; with --merge, from the files
    std::int64_t trials = 0;               // of every size; with trials per size, the most of any
    std::vector<std::int64_t> sizeTrials;  // with N:TRIALS lists (or a merge), each size's
    std::uint64_t seed = limits::defaultSeed;
    std::uint64_t firstTrial = 0;
    Boundary boundary = Boundary::open;
    LatticeKind lattice = LatticeKind::square;
    Model model = Model::site;
    int n = 0;  // the largest grid: of sizes, or with --cost of the series
    int points = limits::defaultPoints;
    std::vector<double> pAsked;  // with --p: the p asked, in their order; else the points
    int maxN = 1024;             // with --cost
    double budget = 10;          // with --cost
    bool observables = false;
    bool clusterSizes = false;  // snapshots at the p asked (or p_c)
    bool exact = false;  // the exact figures beside the trials' (N <= limits::maxExactOpen or
                         // limits::maxExactPeriodic)
    bool curve = false;
    // Square sites on open boundaries: with --shape the grid is `width` wide and its one size
    // (sizes) its height; 0 for N x N. With --directions each trial also records when a
    // cluster first joins left to right.
    int width = 0;
    bool directions = false;
    bool counts = false;  // each trial's count printed
    // With --merge of files of versions 2 to 4: trials of the shuffled order, which are saved
    // as such.
    bool shuffledOrder = false;
    // With --part K/M: part K of M of a planned run of `planTrials` trials a size from
    // `planFirst`, whose groups of trials the part's are (a merge of parts, theirs).
    // Who made a saved file: the program and its version, the commit it was built at, the host,
    // when it started (UTC, ISO 8601) and its command line; a merge's, its files' as well (each
    // a JSON object's text, as the files hold them).
    struct Provenance {
        std::string program;
        std::string commit;
        std::string host;
        std::string started;
        std::vector<std::string> command;
    };
    Provenance madeBy;
    std::vector<std::string> partsMadeBy;
    int part = 0;   // K; 0 for a whole run
    int parts = 0;  // M
    std::uint64_t planFirst = 0;
    std::int64_t planTrials = 0;
};

constexpr std::uint64_t defaultSeed = limits::defaultSeed;

// The trials of the size at `index`: its own with N:TRIALS lists, else `trials`.
std::int64_t trialsOf(const RunDescription& run, std::size_t index);

// The width of the run's grids of height n: --shape's, or n.
int widthOf(const RunDescription& run, int n);
// "W x H" ("N x N x N" on the cubic lattice), the run's grid of height n as the messages name it.
std::string gridName(const RunDescription& run, int n);
// Whether the run is on the rectangle's sweep: --shape or --directions.
bool onRectangle(const RunDescription& run);

// The p of the curves and the observables: those of --p, or the grid of --points.
std::vector<double> curvePoints(const RunDescription& run);

// The p of the cluster snapshots: those of --p, or p_c.
std::vector<double> snapshotPoints(const RunDescription& run);
inline constexpr double snapshotThreshold = squareSiteThresholdShown;

}  // namespace stats
