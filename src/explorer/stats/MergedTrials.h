#pragma once

#include "explorer/stats/TrialSource.h"

#include <cstdint>
#include <string>
#include <vector>

// --merge: the trials of saved files, checked against each other and joined.
namespace stats {

// Saved files (--save) of one seed, boundary, lattice and model, each holding some of the sizes
// (parts of a --part run all of them), with disjoint ranges of each size's trials, merged into
// what one run over all their trials would have given.
class SavedTrials : public TrialSource {
public:
    // Reads and checks the files; throws RunError naming a file and what is wrong with it, or
    // the trials missing between two ranges unless allowGaps.
    SavedTrials(const std::vector<std::string>& files, bool allowGaps);
    // The plan with the settings the files were run with.
    void completePlan(Plan& plan) const;
    // Whether a size's trials have some missing between their ranges (each size's ranges are
    // its SizeTrials'), or parts of a run are missing.
    bool hasGaps() const;
    // Runs `count` of each size's groups of trials again, chosen at random, on `threads`
    // threads; throws RunError naming the file whose counts differ, or says what it checked.
    std::string verify(std::int64_t count, int threads) const;
    SizeTrials size(const Plan& plan, std::size_t index) override;

private:
    struct File {
        std::uint64_t first;
        std::vector<int> sizes;
        std::string name;
    };
    std::vector<std::vector<TrialRange>> ranges_;  // each size's, in order
    std::vector<File> files_;                      // in order of their first trial
    std::vector<int> sizes_;
    Boundary boundary_ = Boundary::open;
    LatticeKind lattice_ = LatticeKind::square;
    Model model_ = Model::site;
    int width_ = 0;
    bool directions_ = false;
    std::uint64_t seed_ = 0;
    std::uint64_t first_ = 0;
    int groups_ = 0;
    bool partsMissing_ = false;   // of --part files, some parts (with allowGaps)
    bool startsLate_ = false;     // a size's trials begin after the first file's (allowGaps)
    bool shuffledOrder_ = false;  // the files' trials are of the shuffled order
    std::string shuffledRefusal_;
    std::vector<std::int64_t> sizeTrials_;  // merged, one a size
    std::vector<std::string> partsMadeBy_;
    std::vector<SizeTrials> merged_;
};

}  // namespace stats
