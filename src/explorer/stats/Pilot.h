#pragma once

#include "base/Machine.h"

#include <cstdint>
#include <string>
#include <vector>

// --plan: what a run would take, said before it is run, from a pilot of each size (a few
// thousand trials, about a second): the trials' rate, the CPU time and wall time of the whole,
// its memory and --save file, with --estimate-pc the error of p_c at the planned trials (and
// with --target-error the trials a size that reach it), and with --part M the job array.
namespace stats {

struct Plan;

// --target-error: the trials a size that reach it, from a pilot of each size.
struct Allocation {
    std::vector<std::int64_t> trials;  // a size, in the plan's order; at most its TRIALS
    bool leastCpu = false;             // else as many of every size
    bool capped = false;               // TRIALS held a size below what the target needs
    double error = 0;                  // the pilot's
    double expected = 0;               // at these trials
    double cpuSeconds = 0;

    // "32:12000, 64:9000 (the least CPU time), about …": the sizes as N:TRIALS.
    std::string describe(const Plan& plan) const;
};

// Runs the pilots on `threads` threads; the plan has --estimate-pc and --target-error.
Allocation targetTrials(const Plan& plan, int threads);

// The plan's report; runs the pilots on `threads` threads. Throws as the trials do.
std::string planText(const Plan& plan, const Machine& machine, int threads);

}  // namespace stats
