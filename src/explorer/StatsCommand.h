#pragma once

#include "base/Interrupt.h"
#include "explorer/stats/Resources.h"
#include "explorer/stats/TrialSource.h"

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

// percolation-stats as a descent of stages, each in explorer/stats/: the flags as typed
// (Flags.h), the validated plan (Plan.h), the threads and memory it may use (Resources.h), a
// source of per-trial results (TrialSource.h), the figures (Figures.h) and the writers
// (Writers.h, SavedRun.h). This is the one entry point both front ends call.

// What the percolation-stats command needs from the machine it runs on.
struct StatsEnvironment {
    StatsEnvironment(std::ostream& output, std::ostream& errors) : out(output), err(errors) {}

    std::ostream& out;
    std::ostream& err;
    bool errIsTerminal = false;         // show a progress line on err
    unsigned hardwareThreads = 1;       // the default thread count
    std::uint64_t availableMemory = 0;  // bytes the trials may use
    std::uint64_t threadOverhead = 0;   // bytes a thread takes beside its grid

    // How a size's trials are run: runStudy unless given (the MPI build shares them out over
    // its ranks).
    stats::StudyRunner study;
    // With `study` shared over processes: how they agree before each block (see LocalTrials).
    std::function<void(bool&, std::int64_t&)> agree;
    stats::Interrupt* interrupt = nullptr;  // where SIGINT and SIGTERM are reported, if they are
    std::optional<int> ranks;               // added to the output when given
    bool writesFiles = true;                // false on the ranks that only take their share
    std::string program = "percolation-stats";
};

// percolation-stats [OPTIONS] N TRIALS; `args` excludes the program name. Returns the exit
// status: 0, 1 for a failure while running (memory, threads, files), 2 for bad usage.
int runStatsCommand(const std::vector<std::string>& args, const StatsEnvironment& env);

// The status of a run stopped with its checkpoint before --time-limit: EX_TEMPFAIL, for a
// scheduler's script to run the command again.
inline constexpr int timeLimitStatus = 75;
