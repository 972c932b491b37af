#pragma once

#include <iosfwd>

// Runs the interactive percolation console: reads dimensions and row/column pairs from `in`,
// writes prompts, grids and messages to standard output, and returns the exit status (0) once
// `in` ends.
int runConsole(std::istream& in);
