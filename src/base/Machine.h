#pragma once

#include "base/Bytes.h"

#include <cstdint>
#include <optional>
#include <string>

// What the machine and the job's limits offer a run, as every front end reads them.
namespace stats {

// What the machine offers the command.
struct Machine {
    unsigned hardwareThreads = 1;       // the default thread count
    std::uint64_t availableMemory = 0;  // bytes the trials may use
    std::uint64_t threadOverhead = 0;   // bytes each thread takes beside its grid
};

// The CPUs this process may use: those of its affinity mask, no more than its cgroup's CPU
// quota (cpu.max, or cpu.cfs_quota_us) allows, lowered by SLURM_CPUS_PER_TASK or
// OMP_NUM_THREADS when set.
unsigned usableCpus();

// The least of MemAvailable, the cgroup's memory limit less its usage (memory.max and
// memory.current, or their version 1 names) and what RLIMIT_AS leaves of the address space.
std::uint64_t availableMemory();

// What a thread takes of the address space beside its grid, when RLIMIT_AS bounds it (its
// stack and its allocator's arena are reserved whole); 0 when nothing bounds the address space.
std::uint64_t threadOverhead();

// What a run asks of the machine, for chooseThreads.
struct ThreadDemand {
    std::optional<int> asked;     // as asked; none: the machine's threads
    std::int64_t trials = 1;      // never more threads than trials
    std::uint64_t perThread = 0;  // each thread's grid and what it holds beside, overhead apart
    std::uint64_t shared = 0;     // held by the run whatever its threads
    std::uint64_t results = 0;    // of `shared`, the trials' own results
    std::string grid;             // "64 x 64", as the messages name the grid
    std::string with;             // what beside the grid each thread holds (" with ...")
};

// The threads a run uses, one policy for every front end: as asked (or, not asked, the
// machine's threads), never more than there are trials nor than memory holds grids with their
// overhead. `note` says when memory lowered them, for the command to print and Python to warn
// with; `refusal` (the threads then meaningless) when not even one grid fits.
struct ThreadChoice {
    int threads = 1;
    std::optional<std::string> note;     // "memory holds 2 grids of ...: running 2 threads, not 8"
    std::optional<std::string> refusal;  // "a 4096 x 4096 grid needs ..., but ... is available"
};
ThreadChoice chooseThreads(const ThreadDemand& demand, const Machine& machine);

// What this process's machine offers: usableCpus(), availableMemory() and threadOverhead().
Machine thisMachine();

}  // namespace stats
