#include "explorer/stats/TrialSource.h"

#include "cli/CommandLine.h"
#include "engine/ThresholdTrials.h"
#include "explorer/Limits.h"
#include "explorer/stats/Plan.h"
#include "explorer/stats/SavedRun.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <optional>
#include <random>
#include <system_error>
#include <utility>

namespace stats {

namespace {

// The sites a trial opens on average, for showing a large trial's progress as it runs: with the
// observables every site; otherwise about the threshold's share of them (both wrappings of a
// torus come near it too on the sizes where a trial takes long).
double sitesPerTrial(const Plan& plan, int n) {
    const double cells = static_cast<double>(n) * static_cast<double>(n);
    constexpr double threshold = 0.5927;
    return plan.observables ? cells : threshold * cells;
}

}  // namespace

LocalTrials::LocalTrials(Machine machine, int threads, ProgressDisplay progress, StudyRunner study)
    : machine_(machine),
      threads_(threads),
      progress_(std::move(progress)),
      study_(std::move(study)) {}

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

void LocalTrials::agreeWith(std::function<void(bool&, std::int64_t&)> agree) {
    agree_ = std::move(agree);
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
        runWithProgress(
            plan.trials, progress_,
            [&](ProgressCounters* counters) {
                if (counters != nullptr) {
                    counters->trials += have;
                }
                runBlocks(plan, run, counters);
                return 0;
            },
            sitesPerTrial(plan, n));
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
void LocalTrials::runBlocks(const Plan& plan, SizeTrials& run, ProgressCounters* counters) {
    std::atomic<std::int64_t>* done = counters != nullptr ? &counters->trials : nullptr;
    std::atomic<std::int64_t>* sites = counters != nullptr ? &counters->sites : nullptr;
    const int threads = std::min(threads_, threadsFor(plan, run.n, machine_));
    auto have = static_cast<std::int64_t>(run.result.spans.size());
    // Enough trials a block to keep every thread busy; grown to blockSeconds_ once timed.
    std::int64_t block = 4 * static_cast<std::int64_t>(threads);
    while (have < plan.trials) {
        bool stop = stop_ != nullptr && *stop_;
        if (agree_) {
            agree_(stop, block);
        }
        if (stop) {
            throw TrialsCancelled();
        }
        const std::int64_t count =
            blockSeconds_ > 0 ? std::min(block, plan.trials - have) : plan.trials - have;
        StudySettings settings{run.n,         count,
                               plan.seed,     threads,
                               plan.boundary, plan.observables,
                               plan.points,   plan.firstTrial + static_cast<std::uint64_t>(have)};
        settings.at = plan.pAsked;
        const auto start = std::chrono::steady_clock::now();
        StudyResult part = study_ ? study_(settings, done) : runStudy(settings, done, stop_, sites);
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

namespace {

std::string rangeText(std::uint64_t first, std::uint64_t last) {
    return std::to_string(first) + " to " + std::to_string(last);
}

std::string rangeText(const SavedRange& r) {
    return rangeText(r.first, r.first + static_cast<std::uint64_t>(r.trials) - 1);
}

std::string sizesText(const std::vector<int>& sizes) {
    std::string text;
    for (const int n : sizes) {
        text += (text.empty() ? "" : ",") + std::to_string(n);
    }
    return text;
}

// The first setting in which two files differ, as "FIELD is X in A but Y in B".
std::optional<std::string> difference(const SavedRange& a, const SavedRange& b) {
    auto differs = [&](const char* field, const std::string& x, const std::string& y) {
        return std::string(field) + " is " + x + " in " + shownArgument(a.file) + " but " + y +
               " in " + shownArgument(b.file);
    };
    auto boundary = [](Boundary v) { return v == Boundary::open ? "open" : "periodic"; };
    if (a.sizes != b.sizes) {
        return differs("sizes", sizesText(a.sizes), sizesText(b.sizes));
    }
    if (a.boundary != b.boundary) {
        return differs("boundary", boundary(a.boundary), boundary(b.boundary));
    }
    if (a.seed != b.seed) {
        return differs("seed", std::to_string(a.seed), std::to_string(b.seed));
    }
    return std::nullopt;
}

}  // namespace

SavedTrials::SavedTrials(const std::vector<std::string>& files, bool allowGaps) {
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
        if (const auto differs = difference(r, base)) {
            throw RunError("cannot merge " + shownArgument(r.file) + " with " +
                           shownArgument(base.file) + ": " + *differs);
        }
        if (i == 0) {
            ranges_.push_back({r.first, r.trials});
        } else {
            const SavedRange& before = ranges[i - 1];
            const std::uint64_t next = before.first + static_cast<std::uint64_t>(before.trials);
            if (r.first < next) {
                throw RunError("cannot merge " + shownArgument(r.file) + " with " +
                               shownArgument(before.file) + ": their trials overlap (" +
                               rangeText(r) + " and " + rangeText(before) + ")");
            }
            if (r.first > next && !allowGaps) {
                throw RunError("cannot merge: trials " + rangeText(next, r.first - 1) +
                               " are missing between " + shownArgument(before.file) + " (" +
                               rangeText(before) + ") and " + shownArgument(r.file) + " (" +
                               rangeText(r) + "); --allow-gaps merges what there is");
            }
            if (r.first == next) {
                ranges_.back().count += r.trials;
            } else {
                ranges_.push_back({r.first, r.trials});
            }
        }
        files_.emplace_back(TrialRange{r.first, r.trials}, r.file);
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
    if (trials_ > limits::trials.high) {
        throw RunError("the files hold " + std::to_string(trials_) + " trials; at most " +
                       std::to_string(limits::trials.high) + " can be merged");
    }
}

void SavedTrials::completePlan(Plan& plan) const {
    plan.sizes = sizes_;
    plan.n = *std::max_element(sizes_.begin(), sizes_.end());
    plan.boundary = boundary_;
    plan.seed = seed_;
    plan.firstTrial = first_;
    plan.trials = trials_;
    if (plan.exact) {
        try {
            checkExact(plan);
        } catch (const UsageError& e) {
            throw RunError(std::string("the files' trials: ") + e.what());
        }
    }
}

void SavedTrials::verify(std::int64_t count) const {
    // Positions among the merged trials, then their trial indices and files.
    count = std::min(count, trials_);
    std::mt19937_64 random(std::random_device{}());
    std::vector<std::int64_t> positions;
    std::uniform_int_distribution<std::int64_t> pick(0, trials_ - 1);
    for (std::int64_t k = 0; k < count; ++k) {
        positions.push_back(pick(random));
    }
    for (const std::int64_t position : positions) {
        std::int64_t left = position;
        std::size_t file = 0;
        while (left >= files_[file].first.count) {
            left -= files_[file].first.count;
            ++file;
        }
        const std::uint64_t trial = files_[file].first.first + static_cast<std::uint64_t>(left);
        for (const SizeTrials& size : merged_) {
            const StudySettings settings{size.n, 1, seed_, 1, boundary_, false, 2, trial};
            const StudyResult again = runStudy(settings);
            const auto at = static_cast<std::size_t>(position);
            const int saved = size.result.spans[at];
            if (again.spans[0] != saved ||
                (boundary_ == Boundary::periodic && (again.wrapH[0] != size.result.wrapH[at] ||
                                                     again.wrapV[0] != size.result.wrapV[at]))) {
                throw RunError("--verify: trial " + std::to_string(trial) + " of the " +
                               std::to_string(size.n) + " x " + std::to_string(size.n) +
                               " grid gives " + std::to_string(again.spans[0]) +
                               " open cells, but " + shownArgument(files_[file].second) + " says " +
                               std::to_string(saved));
            }
        }
    }
}

SizeTrials SavedTrials::size(const Plan& /*plan*/, std::size_t index) {
    return std::move(merged_.at(index));
}

}  // namespace stats
