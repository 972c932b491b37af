#include "explorer/stats/Resources.h"

#include "engine/ClusterSample.h"
#include "engine/CostGrowth.h"
#include "engine/Lattice.h"
#include "engine/Study.h"
#include "engine/ThresholdTrials.h"
#include "explorer/stats/Plan.h"
#include "explorer/stats/TrialSource.h"

#include <algorithm>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

namespace stats {

namespace {

// What a size's run holds of its trials: each trial's counts for a block at a time (for every
// trial with --counts or the observables), and each group's histograms, which hold at most a
// count for each of a group's trials or for each number of elements open.
std::uint64_t countsBytes(const Plan& plan, int n) {
    const bool periodic = plan.boundary == Boundary::periodic;
    const bool deep = plan.lattice == LatticeKind::cubic;
    const std::uint64_t perTrial = periodic ? (deep ? 4 : 3) : (plan.directions ? 2 : 1);
    const std::uint64_t events = periodic ? (deep ? 5 : 4) : (plan.directions ? 4 : 1);
    const auto trials = static_cast<std::uint64_t>(plan.trials);
    const std::uint64_t held = plan.counts || plan.observables
                                   ? trials
                                   : std::min(trials, static_cast<std::uint64_t>(maxBlockTrials));
    const auto groups =
        static_cast<std::uint64_t>(std::min<std::int64_t>(plan.groups, plan.trials));
    const std::uint64_t elements =
        onRectangle(plan)
            ? static_cast<std::uint64_t>(
                  rectangleElements(plan.lattice, plan.model, widthOf(plan, n), n))
            : static_cast<std::uint64_t>(elementCount(plan.lattice, plan.model, plan.boundary, n));
    const std::uint64_t distinct = std::min((trials + groups - 1) / groups, elements + 1);
    return held * perTrial * sizeof(int) +
           groups * events * distinct * sizeof(CountHistogram::Entry);
}

ThreadDemand demandOf(const Plan& plan, int n) {
    std::uint64_t perThread =
        (plan.command == Command::cost ? trialBytes(n)
         : onRectangle(plan) ? rectangleTrialBytes(widthOf(plan, n), n, plan.lattice, plan.model)
                             : studyTrialBytes(n, plan.boundary, plan.lattice, plan.model));
    // Held by the run whatever its threads: the trials' results, and the observables' windows.
    std::uint64_t shared = countsBytes(plan, n);
    const std::string grid = gridName(plan, n);
    std::string with;  // what beside the grid each thread holds
    if (plan.observables) {
        // The binomial windows of the observables' p, held by the run and once more by each
        // thread: at 10^5 p near p_c on a 512 x 512 grid, 4 GiB each.
        const std::vector<double> ps = curvePoints(plan);
        const std::uint64_t windows =
            onRectangle(plan)
                ? observablesBytesOfCells(
                      rectangleElements(plan.lattice, plan.model, widthOf(plan, n), n), ps)
                : observablesBytes(n, ps, plan.lattice, plan.model);
        perThread += windows;
        shared += windows;
        with = " with the observables' windows at " + std::to_string(ps.size()) + " p";
    }
    if (plan.clusterSizes) {
        // The snapshots run on the trials' threads once they are done, each labelling a grid of
        // its own (40 bytes a site), and the run keeps their sums.
        const std::size_t points = snapshotPoints(plan).size();
        perThread = std::max(perThread, clusterTrialBytes(n, plan.lattice, plan.model));
        shared += clusterSumsBytes(plan.trials, points);
        with += (with.empty() ? " with" : " and") + std::string(" the cluster snapshots at ") +
                std::to_string(points) + " p";
    }
    ThreadDemand demand;
    demand.asked = plan.threads;
    demand.trials = plan.trials;
    demand.perThread = perThread;
    demand.shared = shared;
    demand.results = countsBytes(plan, n);
    demand.grid = grid;
    demand.with = with;
    return demand;
}

}  // namespace

ThreadChoice chooseThreads(const Plan& plan, int n, const Machine& machine) {
    ThreadChoice choice = stats::chooseThreads(demandOf(plan, n), machine);
    if (choice.refusal) {
        throw RunError(*choice.refusal);
    }
    return choice;
}

std::uint64_t plannedBytes(const Plan& plan, int n, int threads, const Machine& machine) {
    const ThreadDemand demand = demandOf(plan, n);
    return demand.shared +
           static_cast<std::uint64_t>(threads) * (demand.perThread + machine.threadOverhead);
}

int threadsFor(const Plan& plan, int n, const Machine& machine) {
    return chooseThreads(plan, n, machine).threads;
}

}  // namespace stats
