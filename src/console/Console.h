#pragma once

#include <iosfwd>
#include <string>
#include <vector>

struct ConsoleOptions {
    bool trace = false;     // the grid and its union-find built with their debug flag on
    bool compress = false;  // union by size and path compression
    bool stats = false;     // a line of union-find figures after each opening and trial
};

// Runs the interactive percolation console: reads dimensions and row/column pairs from `in`,
// writes prompts, grids and messages to standard output, and returns the exit status: 0 once
// `in` ends, 1 (with a line on standard error) once standard output cannot be written.
int runConsole(std::istream& in, const ConsoleOptions& options = {});

// percolation [OPTIONS]; `args` excludes the program name. --help and --version write to
// `out`; a usage error is one line on `err` and the status 2; otherwise runs the console.
int runConsoleCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                      std::ostream& err);
