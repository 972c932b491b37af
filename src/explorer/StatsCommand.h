#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

// What the percolation-stats command needs from the machine it runs on.
struct StatsEnvironment {
    std::ostream& out;
    std::ostream& err;
    bool errIsTerminal = false;     // show a progress line on err
    unsigned hardwareThreads = 1;   // the default thread count
    std::uint64_t availableMemory;  // bytes the trials may use
};

// percolation-stats [OPTIONS] N TRIALS; `args` excludes the program name. Returns the exit
// status: 0, 1 for a failure while running (memory, threads, files), 2 for bad usage.
int runStatsCommand(const std::vector<std::string>& args, const StatsEnvironment& env);
