#include "explorer/stats/Resources.h"

#include "engine/ClusterSample.h"
#include "engine/CostGrowth.h"
#include "engine/Study.h"
#include "engine/ThresholdTrials.h"
#include "explorer/stats/Plan.h"

#include <algorithm>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

namespace stats {

ThreadChoice chooseThreads(const Plan& plan, int n, const Machine& machine) {
    std::uint64_t perThread =
        (plan.command == Command::cost ? trialBytes(n)
         : onRectangle(plan)           ? rectangleTrialBytes(widthOf(plan, n), n)
                             : studyTrialBytes(n, plan.boundary, plan.lattice, plan.model));
    // Held by the run whatever its threads: the trials' results, and the observables' windows.
    std::uint64_t shared = static_cast<std::uint64_t>(plan.trials) * sizeof(int);
    const std::string grid = gridName(plan, n);
    std::string with;  // what beside the grid each thread holds
    if (plan.observables) {
        // The binomial windows of the observables' p, held by the run and once more by each
        // thread: at 10^5 p near p_c on a 512 x 512 grid, 4 GiB each.
        const std::vector<double> ps = curvePoints(plan);
        const std::uint64_t windows =
            onRectangle(plan) ? observablesBytesOfCells(std::int64_t{widthOf(plan, n)} * n, ps)
                              : observablesBytes(n, ps, plan.lattice, plan.model);
        perThread += windows;
        shared += windows;
        with = " with the observables' windows at " + std::to_string(ps.size()) + " p";
    }
    if (plan.clusterSizes) {
        // The snapshots run on the trials' threads once they are done, each labelling a grid of
        // its own (40 bytes a site), and the run keeps their sums.
        const std::size_t points = snapshotPoints(plan).size();
        perThread = std::max(perThread, clusterTrialBytes(n));
        shared += clusterSumsBytes(plan.trials, points);
        with += (with.empty() ? " with" : " and") + std::string(" the cluster snapshots at ") +
                std::to_string(points) + " p";
    }
    ThreadDemand demand;
    demand.asked = plan.threads;
    demand.trials = plan.trials;
    demand.perThread = perThread;
    demand.shared = shared;
    demand.results = static_cast<std::uint64_t>(plan.trials) * sizeof(int);
    demand.grid = grid;
    demand.with = with;
    ThreadChoice choice = stats::chooseThreads(demand, machine);
    if (choice.refusal) {
        throw RunError(*choice.refusal);
    }
    return choice;
}

int threadsFor(const Plan& plan, int n, const Machine& machine) {
    return chooseThreads(plan, n, machine).threads;
}

}  // namespace stats
