#pragma once

#include "engine/Study.h"
#include "explorer/stats/Progress.h"
#include "explorer/stats/Resources.h"
#include "report/Report.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// Where each size's trials, as its groups' histograms, come from: trials run in this process's
// threads (or, in the MPI build, shared over its ranks), or saved files merged. The stages
// after this one see only SizeTrials.
namespace stats {

struct Plan;

// The trials a block of trials runs at most, when no checkpoint sets its length: what a run
// holds of each trial is the block's (a few ints), so this bounds it.
inline constexpr std::int64_t maxBlockTrials = std::int64_t{1} << 18;

// The settings of `trials` of the plan's trials of side n from `first`, on `threads` threads.
StudySettings trialSettings(const Plan& plan, int n, std::int64_t trials, std::uint64_t first,
                            int threads);

// The groups of the plan's size at `index`: its trials from the first in the plan's groups.
GroupPlan groupPlanOf(const Plan& plan, std::size_t index);

class TrialSource {
public:
    virtual ~TrialSource() = default;
    // The trials of the plan's size at `index`, asked for in order.
    virtual SizeTrials size(const Plan& plan, std::size_t index) = 0;
};

// How a size's trials are run: runStudy, or the MPI build's sharing over its ranks. A run that
// fails throws as runStudy does.
using StudyRunner = std::function<StudyResult(const StudySettings&, std::atomic<std::int64_t>*)>;

// Thrown once a stop was asked for: the size's trials finished so far, in trial order.
struct TrialsInterrupted : std::runtime_error {
    explicit TrialsInterrupted(SizeTrials finished)
        : std::runtime_error("interrupted"), partial(std::move(finished)) {}
    SizeTrials partial;
};

// Runs the trials, on at most `threads` threads and fewer where a size's grid needs less.
// In blocks (with --save): each block's trials are handed to onBlock as they finish, so they
// can be checkpointed; a stop drops only the block running.
class LocalTrials : public TrialSource {
public:
    LocalTrials(Machine machine, int threads, ProgressDisplay progress, StudyRunner study);
    SizeTrials size(const Plan& plan, std::size_t index) override;

    // Runs in blocks of about this long, calling onBlock with the size's trials so far after
    // each.
    void inBlocks(double seconds, std::function<void(const SizeTrials&)> onBlock);
    // Trials already run (a checkpoint's), per size from the first: only the rest are run.
    void resumeFrom(std::vector<SizeTrials> finished);
    // Once set, the trials stop with TrialsInterrupted.
    void stopWhen(const std::atomic<bool>* stop);
    // The trials stop with TrialsInterrupted before a block that might not end (and be
    // checkpointed) by `deadline`; timedOut() then says so.
    void stopBefore(std::chrono::steady_clock::time_point deadline);
    bool timedOut() const { return timedOut_; }
    // Where several processes share each block (MPI ranks), they must agree before it whether
    // to stop and how many trials it holds: agree(stop, block) makes both every process's.
    void agreeWith(std::function<void(bool&, std::int64_t&)> agree);

private:
    void runBlocks(const Plan& plan, std::int64_t trials, SizeTrials& run,
                   ProgressCounters* counters);

    Machine machine_;
    int threads_;
    ProgressDisplay progress_;
    StudyRunner study_;
    double blockSeconds_ = 0;  // 0: the whole size at once
    std::function<void(const SizeTrials&)> onBlock_;
    std::vector<SizeTrials> finished_;
    const std::atomic<bool>* stop_ = nullptr;
    std::optional<std::chrono::steady_clock::time_point> deadline_;
    bool timedOut_ = false;
    double lastBlockSeconds_ = 0;
    std::int64_t lastBlockTrials_ = 1;
    std::function<void(bool&, std::int64_t&)> agree_;
};

}  // namespace stats
