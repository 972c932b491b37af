#pragma once

#include <pybind11/pybind11.h>

// The module's research functions: the trial order, the threshold estimate over sizes and the
// cluster snapshots, as percolation-stats computes them.
void bindResearch(pybind11::module_& m);
