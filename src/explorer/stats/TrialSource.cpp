#include "explorer/stats/TrialSource.h"

#include "base/KnownThresholds.h"
#include "engine/Lattice.h"
#include "engine/ThresholdTrials.h"
#include "explorer/stats/Plan.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <system_error>
#include <utility>

namespace stats {

namespace {

// The sites a trial opens on average, for showing a large trial's progress as it runs: with the
// observables every site; otherwise about the threshold's share of them (both wrappings of a
// torus come near it too on the sizes where a trial takes long).
double sitesPerTrial(const Plan& plan, int n) {
    const auto cells = static_cast<double>(
        onRectangle(plan) ? rectangleOrderSize(plan.lattice, plan.model, widthOf(plan, n), n)
                          : orderSize(plan.lattice, plan.model, n));
    return plan.observables ? cells : squareSiteThreshold * cells;
}

}  // namespace

StudySettings trialSettings(const Plan& plan, int n, std::int64_t trials, std::uint64_t first,
                            int threads) {
    StudySettings settings{n,           trials, plan.seed, threads, plan.boundary, plan.observables,
                           plan.points, first};
    settings.lattice = plan.lattice;
    settings.model = plan.model;
    settings.at = plan.pAsked;
    settings.width = plan.width;
    settings.directions = plan.directions;
    return settings;
}

GroupPlan groupPlanOf(const Plan& plan, std::size_t index) {
    return plan.part > 0 ? GroupPlan::of(plan.planFirst, plan.planTrials, plan.groups)
                         : GroupPlan::of(plan.firstTrial, trialsOf(plan, index), plan.groups);
}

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

void LocalTrials::stopBefore(std::chrono::steady_clock::time_point deadline) {
    deadline_ = deadline;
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
    const std::int64_t trials = trialsOf(plan, index);
    if (run.counts.groups().empty()) {
        run.counts = TrialCounts(groupPlanOf(plan, index));
    }
    const std::int64_t have = run.counts.trials();
    if (have == trials) {
        return run;
    }
    const int threads = std::min(threads_, threadsFor(plan, n, machine_));
    run.threads = std::max(run.threads, threads);
    try {
        runWithProgress(
            trials, progress_,
            [&](ProgressCounters* counters) {
                if (counters != nullptr) {
                    counters->before += have;
                    counters->trials += have;
                }
                runBlocks(plan, trials, run, counters);
                return 0;
            },
            sitesPerTrial(plan, n), gridName(plan, n));
    } catch (const TrialsCancelled&) {
        throw TrialsInterrupted(std::move(run));
    } catch (const std::bad_alloc&) {
        throw RunError("not enough memory for " + std::to_string(threads) + " grids of " +
                       gridName(plan, n));
    } catch (const std::system_error& e) {
        throw RunError("cannot start " + std::to_string(threads) + " threads: " + e.what());
    }
    return run;
}

namespace {

// What a checkpoint and the process's end are given before a time limit.
constexpr double checkpointSeconds = 2.0;

}  // namespace

// Adds the size's missing trials to run.counts (and with --counts run.result), a block at a
// time; a block cancelled part way adds nothing, so run always holds whole, contiguous trials.
void LocalTrials::runBlocks(const Plan& plan, std::int64_t trials, SizeTrials& run,
                            ProgressCounters* counters) {
    std::atomic<std::int64_t>* done = counters != nullptr ? &counters->trials : nullptr;
    std::atomic<std::int64_t>* sites = counters != nullptr ? &counters->sites : nullptr;
    const int threads = std::min(threads_, threadsFor(plan, run.n, machine_));
    std::int64_t have = run.counts.trials();
    // Enough trials a block to keep every thread busy, one a thread before a time limit (a
    // large grid's trial may take long); grown to blockSeconds_ once timed.
    std::int64_t block = (deadline_ ? 1 : 4) * static_cast<std::int64_t>(threads);
    while (have < trials) {
        bool stop = stop_ != nullptr && *stop_;
        // The observables are a whole run's; otherwise a block's own counts are all it holds
        // per trial, so blocks are bounded even without a checkpoint.
        std::int64_t count = plan.observables    ? trials - have
                             : blockSeconds_ > 0 ? std::min({block, maxBlockTrials, trials - have})
                                                 : std::min(maxBlockTrials, trials - have);
        // Room for the block, at the last one's pace twice over, and for its checkpoint: a
        // block that has none is cut to what still fits, so that a short limit is used, not
        // left at its first block; a block at least a process, so that a run requeued again
        // and again still advances.
        if (deadline_ && lastBlockSeconds_ > 0) {
            const double perTrial = lastBlockSeconds_ / static_cast<double>(lastBlockTrials_);
            const double left =
                std::chrono::duration<double>(*deadline_ - std::chrono::steady_clock::now())
                    .count() -
                checkpointSeconds;
            const double fits = left / (2 * perTrial);
            if (fits < 1) {
                timedOut_ = !stop;
                stop = true;
            } else if (fits < static_cast<double>(count)) {
                block = static_cast<std::int64_t>(fits);
                count = block;
            }
        }
        if (agree_) {
            agree_(stop, block);
            if (!plan.observables && blockSeconds_ > 0) {
                count = std::min({block, maxBlockTrials, trials - have});
            }
        }
        if (stop) {
            timedOut_ = timedOut_ && !(stop_ != nullptr && *stop_);
            throw TrialsCancelled();
        }
        const StudySettings settings = trialSettings(
            plan, run.n, count, plan.firstTrial + static_cast<std::uint64_t>(have), threads);
        const auto start = std::chrono::steady_clock::now();
        StudyResult part = study_ ? study_(settings, done) : runStudy(settings, done, stop_, sites);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        run.seconds += seconds;
        lastBlockSeconds_ = seconds;
        lastBlockTrials_ = std::max<std::int64_t>(count, 1);
        run.counts.add(part, settings.firstTrial);
        if (plan.observables || (plan.counts && have == 0 && count == trials)) {
            run.result = std::move(part);
        } else if (plan.counts) {
            appendTrials(run.result, part);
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

}  // namespace stats
