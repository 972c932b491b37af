#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace stats {
struct Interrupt;
}

// percolation-graph [OPTIONS] GRAPH TRIALS (or --generate SPEC TRIALS); `args` excludes the
// program name. Returns the exit status: 0, 1 for a failure while running (a file, memory), 2
// for bad usage, 128 plus the signal's number when `interrupt` (if given) stopped the trials.
// `errIsTerminal` shows a live progress line on standard error.
int runGraphCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                    bool errIsTerminal = false, stats::Interrupt* interrupt = nullptr);
