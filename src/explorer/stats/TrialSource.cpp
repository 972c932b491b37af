#include "explorer/stats/TrialSource.h"

#include "cli/CommandLine.h"
#include "explorer/ThresholdTrials.h"
#include "explorer/stats/Plan.h"
#include "explorer/stats/SavedRun.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <system_error>
#include <utility>

namespace stats {

LocalTrials::LocalTrials(Machine machine, int threads, ProgressDisplay progress, StudyRunner study)
    : machine_(machine), threads_(threads), progress_(progress), study_(std::move(study)) {}

void LocalTrials::inBlocks(double seconds, std::function<void(const SizeTrials&)> onBlock) {
    blockSeconds_ = seconds;
    onBlock_ = std::move(onBlock);
}

void LocalTrials::resumeFrom(std::vector<SizeTrials> finished) {
    finished_ = std::move(finished);
}

void LocalTrials::stopWhen(const std::atomic<bool>* stop) {
    stop_ = stop;
}

SizeTrials LocalTrials::size(const Plan& plan, std::size_t index) {
    const int n = plan.sizes.at(index);
    SizeTrials run;
    run.n = n;
    if (index < finished_.size()) {
        run = std::move(finished_[index]);
    }
    const auto have = static_cast<std::int64_t>(run.result.spans.size());
    if (have == plan.trials) {
        return run;
    }
    const int threads = std::min(threads_, threadsFor(plan, n, machine_));
    run.threads = std::max(run.threads, threads);
    try {
        runWithProgress(plan.trials, progress_, [&](std::atomic<std::int64_t>* done) {
            if (done != nullptr) {
                *done += have;
            }
            runBlocks(plan, run, done);
            return 0;
        });
    } catch (const TrialsCancelled&) {
        throw TrialsInterrupted(std::move(run));
    } catch (const std::bad_alloc&) {
        throw RunError("not enough memory for " + std::to_string(threads) + " grids of " +
                       std::to_string(n) + " x " + std::to_string(n));
    } catch (const std::system_error& e) {
        throw RunError("cannot start " + std::to_string(threads) + " threads: " + e.what());
    }
    return run;
}

// Appends the size's missing trials to run.result, a block at a time when checkpointing; a
// block cancelled part way adds nothing, so run always holds whole, contiguous trials.
void LocalTrials::runBlocks(const Plan& plan, SizeTrials& run, std::atomic<std::int64_t>* done) {
    const int threads = std::min(threads_, threadsFor(plan, run.n, machine_));
    auto have = static_cast<std::int64_t>(run.result.spans.size());
    // Enough trials a block to keep every thread busy; grown to blockSeconds_ once timed.
    std::int64_t block = 4 * static_cast<std::int64_t>(threads);
    while (have < plan.trials) {
        if (stop_ != nullptr && *stop_) {
            throw TrialsCancelled();
        }
        const std::int64_t count =
            blockSeconds_ > 0 ? std::min(block, plan.trials - have) : plan.trials - have;
        const StudySettings settings{
            run.n,         count,
            plan.seed,     threads,
            plan.boundary, plan.observables,
            plan.points,   plan.firstTrial + static_cast<std::uint64_t>(have)};
        const auto start = std::chrono::steady_clock::now();
        StudyResult part = study_ ? study_(settings, done) : runStudy(settings, done, stop_);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        run.seconds += seconds;
        if (have == 0 && count == plan.trials) {
            run.result = std::move(part);  // the observables too, which only a whole run has
        } else {
            StudyResult& into = run.result;
            into.spans.insert(into.spans.end(), part.spans.begin(), part.spans.end());
            into.wrapH.insert(into.wrapH.end(), part.wrapH.begin(), part.wrapH.end());
            into.wrapV.insert(into.wrapV.end(), part.wrapV.begin(), part.wrapV.end());
        }
        have += count;
        if (onBlock_) {
            onBlock_(run);
        }
        if (seconds > 0) {
            const double perSecond = static_cast<double>(count) / seconds;
            block = std::max(block, static_cast<std::int64_t>(perSecond * blockSeconds_));
        }
    }
}

SavedTrials::SavedTrials(const std::vector<std::string>& files) {
    std::vector<SavedRange> ranges;
    ranges.reserve(files.size());
    for (const std::string& file : files) {
        ranges.push_back(readSavedRun(file));
        if (!ranges.back().complete) {
            throw RunError(shownArgument(file) +
                           " is the checkpoint of a run not finished: continue it with --resume " +
                           shownArgument(file));
        }
    }
    std::sort(ranges.begin(), ranges.end(),
              [](const SavedRange& a, const SavedRange& b) { return a.first < b.first; });
    const SavedRange& base = ranges.front();
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        const SavedRange& r = ranges[i];
        if (r.sizes != base.sizes || r.boundary != base.boundary || r.seed != base.seed) {
            throw RunError("cannot merge " + shownArgument(r.file) + " with " +
                           shownArgument(base.file) + ": their sizes, boundary or seed differ");
        }
        if (i > 0 &&
            r.first < ranges[i - 1].first + static_cast<std::uint64_t>(ranges[i - 1].trials)) {
            throw RunError("cannot merge " + shownArgument(r.file) + " with " +
                           shownArgument(ranges[i - 1].file) + ": their trials overlap");
        }
    }
    sizes_ = base.sizes;
    boundary_ = base.boundary;
    seed_ = base.seed;
    first_ = base.first;
    merged_.resize(base.runs.size());
    for (std::size_t k = 0; k < merged_.size(); ++k) {
        merged_[k].n = base.runs[k].n;
        merged_[k].threads = 0;
    }
    for (const SavedRange& r : ranges) {
        trials_ += r.trials;
        for (std::size_t k = 0; k < merged_.size(); ++k) {
            const SizeTrials& part = r.runs[k];
            StudyResult& into = merged_[k].result;
            into.spans.insert(into.spans.end(), part.result.spans.begin(), part.result.spans.end());
            into.wrapH.insert(into.wrapH.end(), part.result.wrapH.begin(), part.result.wrapH.end());
            into.wrapV.insert(into.wrapV.end(), part.result.wrapV.begin(), part.result.wrapV.end());
            merged_[k].seconds += part.seconds;
            merged_[k].threads = std::max(merged_[k].threads, part.threads);
        }
    }
    if (trials_ > limits().maxTrials) {
        throw RunError("the files hold " + std::to_string(trials_) + " trials; at most " +
                       std::to_string(limits().maxTrials) + " can be merged");
    }
}

void SavedTrials::completePlan(Plan& plan) const {
    plan.sizes = sizes_;
    plan.n = *std::max_element(sizes_.begin(), sizes_.end());
    plan.boundary = boundary_;
    plan.seed = seed_;
    plan.firstTrial = first_;
    plan.trials = trials_;
}

SizeTrials SavedTrials::size(const Plan& /*plan*/, std::size_t index) {
    return std::move(merged_.at(index));
}

}  // namespace stats
