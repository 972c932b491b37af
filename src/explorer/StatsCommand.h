#pragma once

#include "explorer/Study.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

// What the percolation-stats command needs from the machine it runs on.
struct StatsEnvironment {
    StatsEnvironment(std::ostream& output, std::ostream& errors) : out(output), err(errors) {}

    std::ostream& out;
    std::ostream& err;
    bool errIsTerminal = false;         // show a progress line on err
    unsigned hardwareThreads = 1;       // the default thread count
    std::uint64_t availableMemory = 0;  // bytes the trials may use

    // How a size's trials are run: runStudy unless given (the MPI build shares them out over
    // its ranks). A run that fails throws as runStudy does.
    std::function<StudyResult(const StudySettings&, std::atomic<std::int64_t>*)> study;
    std::optional<int> ranks;  // added to the output when given
    bool writesFiles = true;   // false on the ranks that only take their share
    std::string program = "percolation-stats";
};

// MemAvailable from /proc/meminfo, or all physical memory where that cannot be read: what the
// trials may use.
std::uint64_t availableMemory();

// percolation-stats [OPTIONS] N TRIALS; `args` excludes the program name. Returns the exit
// status: 0, 1 for a failure while running (memory, threads, files), 2 for bad usage.
int runStatsCommand(const std::vector<std::string>& args, const StatsEnvironment& env);
