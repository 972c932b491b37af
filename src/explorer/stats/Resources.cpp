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

namespace {

std::string gibibytes(std::uint64_t bytes) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(1);
    if (bytes < (1ULL << 30)) {
        text << static_cast<double>(bytes) / (1ULL << 20) << " MiB";
    } else {
        text << static_cast<double>(bytes) / (1ULL << 30) << " GiB";
    }
    return text.str();
}

}  // namespace

ThreadChoice chooseThreads(const Plan& plan, int n, const Machine& machine) {
    std::uint64_t perThread =
        (plan.command == Command::cost ? trialBytes(n)
         : onRectangle(plan)           ? rectangleTrialBytes(widthOf(plan, n), n)
                             : studyTrialBytes(n, plan.boundary, plan.lattice, plan.model)) +
        machine.threadOverhead;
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
        perThread = std::max(perThread, clusterTrialBytes(n) + machine.threadOverhead);
        shared += clusterSumsBytes(plan.trials, points);
        with += (with.empty() ? " with" : " and") + std::string(" the cluster snapshots at ") +
                std::to_string(points) + " p";
    }
    const std::uint64_t results = static_cast<std::uint64_t>(plan.trials) * sizeof(int);
    const std::uint64_t room =
        machine.availableMemory > shared ? machine.availableMemory - shared : 0;
    const std::uint64_t fits = room / perThread;
    if (fits == 0) {
        throw RunError("a " + grid + " grid" + with + " needs " + gibibytes(perThread) +
                       " per thread" +
                       (shared > results ? " and " + gibibytes(shared - results) + " beside" : "") +
                       ", but " + gibibytes(machine.availableMemory) + " of memory is available");
    }
    std::int64_t wanted = plan.threads ? *plan.threads : std::max(1U, machine.hardwareThreads);
    wanted = std::min(wanted, plan.trials);
    ThreadChoice choice;
    choice.threads =
        static_cast<int>(std::min<std::uint64_t>(static_cast<std::uint64_t>(wanted), fits));
    if (choice.threads < wanted) {
        choice.note =
            "memory holds " + std::to_string(choice.threads) + " grids of " + grid + with + " (" +
            gibibytes(perThread) + " each, " + gibibytes(machine.availableMemory) +
            " available): running " + std::to_string(choice.threads) +
            (choice.threads == 1 ? " thread" : " threads") + ", not " + std::to_string(wanted);
    }
    return choice;
}

int threadsFor(const Plan& plan, int n, const Machine& machine) {
    return chooseThreads(plan, n, machine).threads;
}

}  // namespace stats
