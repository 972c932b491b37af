#include "explorer/stats/TrialSource.h"

#include "cli/CommandLine.h"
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

SizeTrials LocalTrials::size(const Plan& plan, std::size_t index) {
    const int n = plan.sizes.at(index);
    SizeTrials run;
    run.n = n;
    run.threads = std::min(threads_, threadsFor(plan, n, machine_));
    const StudySettings settings{n,           plan.trials,    plan.seed,
                                 run.threads, plan.boundary,  plan.observables,
                                 plan.points, plan.firstTrial};
    const auto start = std::chrono::steady_clock::now();
    try {
        run.result = runWithProgress(plan.trials, progress_, [&](std::atomic<std::int64_t>* done) {
            return study_ ? study_(settings, done) : runStudy(settings, done);
        });
    } catch (const std::bad_alloc&) {
        throw RunError("not enough memory for " + std::to_string(run.threads) + " grids of " +
                       std::to_string(n) + " x " + std::to_string(n));
    } catch (const std::system_error& e) {
        throw RunError("cannot start " + std::to_string(run.threads) + " threads: " + e.what());
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return run;
}

SavedTrials::SavedTrials(const std::vector<std::string>& files) {
    std::vector<SavedRange> ranges;
    ranges.reserve(files.size());
    for (const std::string& file : files) {
        ranges.push_back(readSavedRun(file));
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
