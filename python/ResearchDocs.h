#pragma once

// The research functions' docstrings, in numpy's style, each first line a signature CPython
// reads (see Docstrings.h).
namespace docs {

constexpr const char* order = R"(order(n, seed=592746, trial=0)
--

The cells of an n x n grid in the order trial ``trial`` of ``seed`` opens
them on open boundaries: the order every front end uses (percolation-stats,
its MPI ranks, --save and --merge, this module, the page). The trial's key
depends on n, so orders of two sizes under one seed are independent.

Parameters
----------
n : int
    Side of the grid, 1 to 46340.
seed : int, default 592746
    Seed of the opening orders, 0 to 2**64 - 1.
trial : int, default 0
    Index of the trial, 0 to 2**64 - 1.

Returns
-------
numpy.ndarray
    Shape (n * n,), uint32: cell row * n + col at the position it opens.

Raises
------
ValueError, TypeError, MemoryError
    For a bad value, a wrong type, or an order larger than memory.
KeyboardInterrupt
    On Ctrl-C, within a fraction of a second.
)";

constexpr const char* estimatePc =
    R"(estimate_pc(sizes, trials, seed=592746, threads=None, groups=100, fit_correction=False)
--

p_c from the torus sizes' crossings of R_e, as ``percolation-stats SIZES
TRIALS --boundary periodic --estimate-pc`` computes it: weighted least
squares of p(N) = p_c + a N^(-11/4) (+ b N^(-17/4) with fit_correction),
its jackknife error, chi-square and residuals, and the same from R_h and
R_b as checks.

Parameters
----------
sizes : sequence of int
    The sides, 1 to 16 of them, each 1 to 46340 and each once; two or more
    (three with fit_correction).
trials : int or sequence of int
    Trials of every size, or of each (as ``32:400000,64:100000``), each 2 to
    100000000 (the jackknife needs two groups).
seed : int, default 592746
    Seed of the opening orders, 0 to 2**64 - 1.
threads : int or None, default None
    Worker threads, 1 to 4096; None for all hardware threads.
groups : int, default 100
    Jackknife groups of trials, 2 to 10000 (at most the trials).
fit_correction : bool, default False
    Fit the correction term too.

Returns
-------
dict
    ``p_c``, ``p_c_error`` (the jackknife's), ``fit_error``,
    ``chi_square``, ``degrees_of_freedom``, ``slope``, ``correction`` (or
    None), ``groups``, ``warning`` (or None), per size arrays ``n``, ``p``,
    ``error`` and ``residual``, and ``checks``: the same for ``R_h`` and
    ``R_b``.
Raises
------
ValueError
    If an argument is out of range.
TypeError
    If an argument is of the wrong type.
MemoryError
    If not even one thread's grid fits in the memory available.
KeyboardInterrupt
    At Ctrl-C.

Warns
-----
RuntimeWarning
    When memory holds fewer grids than the threads: fewer run, as percolation-stats says.
)";

constexpr const char* clusterSizes =
    R"(cluster_sizes(n, trials, seed=592746, threads=None, p=None, boundary='open', first_trial=0)
--

Snapshots at fixed p, as ``percolation-stats N TRIALS --cluster-sizes``
takes them: each trial's first Binomial(n**2, p) sites open, their clusters
labelled.

Parameters
----------
n : int
    Side of the grid, 1 to 46340.
trials : int
    Number of snapshots, one a trial, 1 to 100000000.
seed : int, default 592746
    Seed of the opening orders, 0 to 2**64 - 1.
threads : int or None, default None
    Worker threads, 1 to 4096; None for all hardware threads.
boundary : {'open', 'periodic'}, default 'open'
    Labelled on open boundaries or on the torus.
first_trial : int, default 0
    Index of the first trial, 0 to 2**64 - 1 - 100000000.
p : float, sequence of floats or None, default None
    The p of the snapshots (each 0 to 1); None for p_c = 0.592746.

Returns
-------
list of dict
    One a p: ``p``; per bin of s (doubling) arrays ``from``, ``to``,
    ``n_s``, ``n_s_error``, ``clusters``, and on open boundaries
    ``radius_of_gyration`` and its error; ``largest_mass`` and its error
    (and on open boundaries ``largest_radius_of_gyration`` and its error);
    ``tau``, the fitted exponent as a dict, or None.
Raises
------
ValueError
    If an argument is out of range.
TypeError
    If an argument is of the wrong type.
MemoryError
    If not even one thread's grid fits in the memory available.
KeyboardInterrupt
    At Ctrl-C.

Warns
-----
RuntimeWarning
    When memory holds fewer grids than the threads: fewer run, as percolation-stats says.
)";

}  // namespace docs
