#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

// The doubling experiment with the union-find's own work counters instead of a stopwatch: for
// N = 8, 16, 32, ... up to maxN, trials of the explorer's opening order with compression off
// and on, the mean compareCount per opened cell and the mean longest path at percolation.
struct CostSettings {
    int maxN = 1024;          // 8 .. Percolation::maxDim
    std::int64_t trials = 0;  // per size and series, >= 1
    std::uint64_t seed = 0;
    int threads = 1;
    double budgetSeconds = 10;  // a series stops at the first size with a trial over this
};

// One trial: trial `index` of the seed opened until the grid percolates, the grid asked after
// every opening as the console asks it.
struct CostTrial {
    std::int64_t compares = 0;  // compareCount at percolation, construction included
    int opened = 0;
    int longestPath = 0;
    double seconds = 0;
    bool overBudget = false;  // abandoned: it ran longer than the budget
};
CostTrial runCostTrial(int n, bool compression, std::uint64_t seed, std::uint64_t index,
                       double budgetSeconds);

struct CostSize {
    int n = 0;
    double costPerCell = 0;  // mean over trials of compareCount / opened cells
    double longestPath = 0;  // mean
    double secondsPerTrial = 0;
};

struct CostSeries {
    bool compression = false;
    std::vector<CostSize> sizes;   // every size whose trials all kept within the budget
    std::optional<int> stoppedAt;  // the size where a trial ran over, if one did
};

// The sizes of the experiment: 8, 16, ... while at most maxN.
std::vector<int> costSizes(int maxN);

// Both series, without compression first. `done` (if given) counts finished trials.
std::vector<CostSeries> runCostGrowth(const CostSettings& settings,
                                      std::atomic<std::int64_t>* done = nullptr);

// b of cost per opened cell ~ cells^b, by least squares on log-log; none for fewer than two
// sizes.
std::optional<double> fittedExponent(const std::vector<CostSize>& sizes);
