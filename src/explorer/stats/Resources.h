#pragma once

#include "base/Machine.h"

#include <cstdint>
#include <optional>
#include <string>

// What a plan may use of the machine: how many worker threads, given the CPUs the job was
// given and the memory a grid needs.
namespace stats {

struct Plan;

// The threads of the plan's grids of side n, by the one policy of base/Machine.h: what each
// thread and the run hold for the plan's trials, observables and snapshots. Throws RunError when
// not even one grid fits.
ThreadChoice chooseThreads(const Plan& plan, int n, const Machine& machine);

// What a run of the plan's grids of side n holds on `threads` threads, their overhead too.
std::uint64_t plannedBytes(const Plan& plan, int n, int threads, const Machine& machine);

// chooseThreads(...).threads.
int threadsFor(const Plan& plan, int n, const Machine& machine);

}  // namespace stats
