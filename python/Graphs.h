#pragma once

#include <pybind11/pybind11.h>

// percolation-graph's trials on a graph given as arrays.
void bindGraphs(pybind11::module_& m);
