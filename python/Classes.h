#pragma once

#include <pybind11/pybind11.h>

// UnionFind and Percolation as Python classes.
void bindClasses(pybind11::module_& m);
