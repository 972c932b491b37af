#pragma once

#include <cstdint>

// What a plan may use of the machine: how many worker threads, given the memory a grid needs.
namespace stats {

struct Plan;

// What the machine offers the command.
struct Machine {
    unsigned hardwareThreads = 1;       // the default thread count
    std::uint64_t availableMemory = 0;  // bytes the trials may use
};

// MemAvailable from /proc/meminfo, or all physical memory where that cannot be read.
std::uint64_t availableMemory();

// The threads for the plan's grids of side n: as asked, or all hardware threads, never more
// than there are trials, and (when not asked for) no more than memory holds. Throws RunError
// when even those do not fit.
int threadsFor(const Plan& plan, int n, const Machine& machine);

}  // namespace stats
