#pragma once

#include "base/Machine.h"

#include <string>

// --plan: what a run would take, said before it is run, from a pilot of each size (a few
// thousand trials, about a second): the trials' rate, the CPU time and wall time of the whole,
// its memory and --save file, with --estimate-pc the error of p_c at the planned trials (and
// with --target-error the trials a size that reach it), and with --part M the job array.
namespace stats {

struct Plan;

// The plan's report; runs the pilots on `threads` threads. Throws as the trials do.
std::string planText(const Plan& plan, const Machine& machine, int threads);

}  // namespace stats
