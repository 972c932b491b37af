#pragma once

#include "engine/Study.h"
#include "explorer/stats/TrialSource.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The saved-run file (--save, read by --merge): a versioned JSON object with the grid sizes,
// the boundary, the lattice and model, the seed, the trial range and each size's groups of
// trials, each group's counts as histograms (earlier versions: each trial's counts).
namespace stats {

struct Plan;

// What one saved file holds, checked.
struct SavedRange {
    std::string file;
    std::vector<int> sizes;
    Boundary boundary = Boundary::open;
    LatticeKind lattice = LatticeKind::square;
    Model model = Model::site;
    int width = 0;            // --shape's width (the sizes its height); 0 for N x N
    bool directions = false;  // --directions: each run's counts_left_right too
    std::uint64_t seed = 0;
    std::uint64_t first = 0;
    std::int64_t trials = 0;               // the most of any size
    std::vector<std::int64_t> sizeTrials;  // each size's, one a size
    std::vector<SizeTrials> runs;   // a checkpoint's: the sizes begun, the last perhaps in part
    bool complete = true;           // false for a checkpoint of a run not yet finished
    std::vector<std::string> args;  // the run's command line, to resume it
    int version = 0;                // the file's
    bool shuffled = false;          // a merge of version 2 to 4 files, saved again
    int groups = 0;                 // the groups of each size's planned trials
    // Its "made_by" and a merge's "parts_made_by", each object's JSON text; none in earlier
    // files.
    std::vector<std::string> madeBy;
    // With --part: part K of M of the planned trials from planFirst, which fix the groups.
    int part = 0;
    int parts = 0;
    std::uint64_t planFirst = 0;
    std::int64_t planTrials = 0;
    // Whether its trials are of the shuffled order (versions 2 to 4), which this program no
    // longer draws: such files merge among themselves only, and neither resume nor verify.
    bool shuffledOrder() const;
};

// What a file of the shuffled order is refused with where its trials would be run again.
std::string shuffledOrderRefusal(const SavedRange& range);

// The beginning of a saved file, read without its trials: whether it is the checkpoint of a
// run not finished, and that run's command line.
struct SavedHeader {
    int version = 0;
    bool complete = true;
    std::vector<std::string> args;
    bool shuffled = false;
    bool shuffledOrder() const;  // as SavedRange's
};
// The header of `file` if it is a file --save writes; none if it is missing or anything else.
std::optional<SavedHeader> savedHeader(const std::string& file);

// Now in UTC, as ISO 8601 writes it to the second: "2027-01-02T01:50:00Z".
std::string utcNow();

// The file's text for the plan's trials, one SizeTrials per size in the plan's order; a
// checkpoint (not complete) holds the sizes begun, the last with the trials finished so far.
std::string savedRunText(const Plan& plan, const std::vector<const SizeTrials*>& runs,
                         bool complete);

// Reads one file, a checkpoint or complete; throws RunError naming the file and what is wrong.
SavedRange readSavedRun(const std::string& file);

}  // namespace stats
