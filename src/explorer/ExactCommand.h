#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace stats {
struct Interrupt;
}

// percolation-exact N [--points M] [--json] [--plot FILE.svg]; `args` excludes the program
// name. Returns the exit status: 0, 1 for a failure while running (memory, a file), 2 for bad
// usage, 128 plus the signal's number when `interrupt` (if given) stopped the counting.
int runExactCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                    stats::Interrupt* interrupt = nullptr);
