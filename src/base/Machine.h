#pragma once

#include <cstdint>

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

}  // namespace stats
