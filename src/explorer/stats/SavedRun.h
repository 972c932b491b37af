#pragma once

#include "explorer/Study.h"
#include "explorer/stats/TrialSource.h"

#include <cstdint>
#include <string>
#include <vector>

// The saved-run file (--save, read by --merge): a versioned JSON object with the grid sizes,
// the boundary, the seed, the trial range and each size's per-trial counts.
namespace stats {

struct Plan;

// What one saved file holds, checked.
struct SavedRange {
    std::string file;
    std::vector<int> sizes;
    Boundary boundary = Boundary::open;
    std::uint64_t seed = 0;
    std::uint64_t first = 0;
    std::int64_t trials = 0;
    std::vector<SizeTrials> runs;
};

// The file's text for the plan's trials, one SizeTrials per size in the plan's order.
std::string savedRunText(const Plan& plan, const std::vector<SizeTrials>& runs);

// Reads one file; throws RunError naming the file and what is wrong.
SavedRange readSavedRun(const std::string& file);

}  // namespace stats
