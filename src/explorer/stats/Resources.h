#pragma once

#include "base/Machine.h"

#include <cstdint>
#include <optional>
#include <string>

// What a plan may use of the machine: how many worker threads, given the CPUs the job was
// given and the memory a grid needs.
namespace stats {

struct Plan;

// As many threads as memory holds grids of side n, and no more than asked (or, not asked,
// the machine's threads) or than there are trials; with a note to show when memory lowered
// them. Throws RunError when not even one grid fits.
struct ThreadChoice {
    int threads = 1;
    std::optional<std::string> note;
};
ThreadChoice chooseThreads(const Plan& plan, int n, const Machine& machine);

// chooseThreads(...).threads.
int threadsFor(const Plan& plan, int n, const Machine& machine);

}  // namespace stats
