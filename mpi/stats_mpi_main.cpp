// percolation-stats-mpi: percolation-stats with each size's trials shared out over the MPI
// ranks (and each rank's threads) and gathered to rank 0, which alone prints and writes files.
// A trial depends only on the seed and its index, so the output is the single process's.
#include "base/Interrupt.h"
#include "engine/Study.h"
#include "engine/ThresholdTrials.h"
#include "explorer/StatsCommand.h"

#include <mpi.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Gathers every rank's part of a per-trial array, in rank order, at rank 0.
template <typename T>
std::vector<T> gather(const std::vector<T>& part, MPI_Datatype type, int ranks, int rank) {
    const int mine = static_cast<int>(part.size());
    std::vector<int> sizes(static_cast<std::size_t>(ranks));
    MPI_Gather(&mine, 1, MPI_INT, sizes.data(), 1, MPI_INT, 0, MPI_COMM_WORLD);
    std::vector<int> offsets(static_cast<std::size_t>(ranks), 0);
    std::size_t total = 0;
    for (int r = 0; r < ranks; ++r) {
        offsets[static_cast<std::size_t>(r)] = static_cast<int>(total);
        total += static_cast<std::size_t>(sizes[static_cast<std::size_t>(r)]);
    }
    std::vector<T> all(rank == 0 ? total : 0);
    MPI_Gatherv(part.data(), mine, type, all.data(), sizes.data(), offsets.data(), type, 0,
                MPI_COMM_WORLD);
    return all;
}

// One block of a size's trials over all ranks: rank r runs its contiguous share of the trial
// indices. A failure on any rank ends the job at once, with one line naming the rank; a stop on
// any rank (a signal) drops the block on all of them, so every rank keeps the same trials.
StudyResult sharedStudy(const StudySettings& settings, std::atomic<std::int64_t>* done,
                        const std::atomic<bool>* cancel, int ranks, int rank) {
    const std::int64_t begin = settings.trials * rank / ranks;
    const std::int64_t end = settings.trials * (rank + 1) / ranks;
    StudySettings share = settings;
    share.firstTrial = settings.firstTrial + static_cast<std::uint64_t>(begin);
    share.trials = end - begin;
    share.keepTrialValues = settings.observables;
    StudyResult part;
    std::string failure;
    int cancelled = 0;
    if (share.trials > 0) {
        try {
            part = runStudy(share, done, cancel);
        } catch (const TrialsCancelled&) {
            cancelled = 1;
        } catch (const std::bad_alloc&) {
            failure = "not enough memory on rank " + std::to_string(rank);
        } catch (const std::exception& e) {
            failure = "rank " + std::to_string(rank) + ": " + e.what();
        }
    }
    // The others may be far from the next collective call: end the job now, not when they
    // get there.
    if (!failure.empty()) {
        std::cerr << "percolation-stats-mpi: " << failure << std::endl;
        MPI_Abort(MPI_COMM_WORLD, 1);
    }
    int anyCancelled = 0;
    MPI_Allreduce(&cancelled, &anyCancelled, 1, MPI_INT, MPI_MAX, MPI_COMM_WORLD);
    if (anyCancelled != 0) {
        throw TrialsCancelled();
    }
    StudyResult all;
    all.spans = gather(part.spans, MPI_INT, ranks, rank);
    all.wrapH = gather(part.wrapH, MPI_INT, ranks, rank);
    all.wrapV = gather(part.wrapV, MPI_INT, ranks, rank);
    all.wrapZ = gather(part.wrapZ, MPI_INT, ranks, rank);
    all.spansLR = gather(part.spansLR, MPI_INT, ranks, rank);
    if (settings.observables) {
        all.trialLargest = gather(part.trialLargest, MPI_DOUBLE, ranks, rank);
        all.trialChi = gather(part.trialChi, MPI_DOUBLE, ranks, rank);
    }
    if (rank != 0) {
        // What these ranks compute from it is never shown; they need only valid counts.
        const auto trials = static_cast<std::size_t>(settings.trials);
        all.spans.assign(trials, settings.n);
        all.wrapH.assign(settings.boundary == Boundary::periodic ? trials : 0, settings.n);
        all.wrapV = all.wrapH;
        all.wrapZ.assign(settings.lattice == LatticeKind::cubic ? all.wrapH.size() : 0, settings.n);
        all.spansLR.assign(settings.directions ? trials : 0, settings.n);
        all.trialLargest.assign(trials * studyPoints(settings).size(), 0.0);
        all.trialChi = all.trialLargest;
    }
    if (settings.observables) {
        observablesFromTrials(all, settings.trials, studyPoints(settings));
        all.trialLargest.clear();
        all.trialChi.clear();
    }
    return all;
}

}  // namespace

int main(int argc, char** argv) {
    MPI_Init(&argc, &argv);
    int ranks = 1;
    int rank = 0;
    MPI_Comm_size(MPI_COMM_WORLD, &ranks);
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);

    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    std::ostringstream discarded;
    std::ostringstream heldErrors;  // shown only if this rank fails alone
    StatsEnvironment env(rank == 0 ? std::cout : discarded, rank == 0 ? std::cerr : heldErrors);
    env.errIsTerminal = rank == 0 && ::isatty(STDERR_FILENO) == 1;
    // The ranks on one node share its CPUs and memory.
    MPI_Comm node = MPI_COMM_NULL;
    MPI_Comm_split_type(MPI_COMM_WORLD, MPI_COMM_TYPE_SHARED, rank, MPI_INFO_NULL, &node);
    int onNode = 1;
    MPI_Comm_size(node, &onNode);
    MPI_Comm_free(&node);
    const auto sharing = static_cast<unsigned>(std::max(onNode, 1));
    env.hardwareThreads = std::max(1U, stats::usableCpus() / sharing);
    env.availableMemory = stats::availableMemory() / sharing;
    env.threadOverhead = stats::threadOverhead();
    env.ranks = ranks;
    env.writesFiles = rank == 0;
    env.program = "percolation-stats-mpi";
    // mpirun passes SIGINT and SIGTERM on to every rank; the ranks agree on a stop before each
    // block, so rank 0 checkpoints what all of them finished.
    stats::Interrupt interrupt;
    stats::installInterruptHandlers(interrupt);
    env.interrupt = &interrupt;
    env.study = [&](const StudySettings& settings, std::atomic<std::int64_t>* done) {
        return sharedStudy(settings, done, &interrupt.requested, ranks, rank);
    };
    env.agree = [](bool& stop, std::int64_t& block) {
        int mine = stop ? 1 : 0;
        int any = 0;
        MPI_Allreduce(&mine, &any, 1, MPI_INT, MPI_MAX, MPI_COMM_WORLD);
        stop = any != 0;
        MPI_Bcast(&block, 1, MPI_INT64_T, 0, MPI_COMM_WORLD);
    };
    const int status = runStatsCommand(args, env);
    // Usage errors are every rank's alike; any other failure (a failing share of the trials
    // ended the job already) is this rank's alone, and the others may be waiting for it.
    if (status == 1) {
        if (rank != 0) {
            std::string reason = heldErrors.str();
            const std::string prefix = env.program + ": ";
            if (reason.rfind(prefix, 0) == 0) {
                reason.insert(prefix.size(), "rank " + std::to_string(rank) + ": ");
            }
            std::cerr << reason;
        }
        std::cerr.flush();
        MPI_Abort(MPI_COMM_WORLD, 1);
    }
    MPI_Finalize();
    return status;
}
