#pragma once

// The research functions' docstrings, in numpy's style, each first line a signature CPython
// reads (see Docstrings.h).
namespace docs {

constexpr const char* order =
    R"(order(n, seed=592746, trial=0)
--

The compiled core of percolation.order(), which checks every argument; the
package's own percolation.order() calls it, and its docstring says what it takes.
)";

constexpr const char* estimatePc =
    R"(estimate_pc(sizes, trials, seed=592746, threads=None, groups=100, fit_correction=False, exponent_nu=None, omega=None, progress=None)
--

The compiled core of percolation.estimate_pc(), which checks every argument; the
package's own percolation.estimate_pc() calls it, and its docstring says what it takes.
)";

constexpr const char* clusterSizes =
    R"(cluster_sizes(n, trials, seed=592746, threads=None, p=None, boundary='open', first_trial=0, tau_range=None, lattice='square', model='site')
--

The compiled core of percolation.cluster_sizes(), which checks every argument; the
package's own percolation.cluster_sizes() calls it, and its docstring says what it takes.
)";

constexpr const char* labels =
    R"(labels(n, seed, trial, p, boundary='open')
--

The compiled core of percolation.labels(), which checks every argument; the
package's own percolation.labels() calls it, and its docstring says what it takes.
)";

}  // namespace docs
