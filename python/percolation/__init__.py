"""Site percolation: the workbench's union-find, grid and Monte Carlo explorer.

Classes
-------
UnionFind
    Disjoint sets with the console's counters and traces.
Percolation
    An n x n grid of cells opened one at a time.

Functions
---------
threshold_trials
    Open cells at percolation, trial by trial, as percolation-stats runs them.
spanning_curve
    The spanning probability R(p) and its errors from trials' counts.
study
    Trials with the research options: torus, observables, curves.
order
    The cells in the order a trial opens them.
labels
    A trial's configuration at p, labelled by cluster.
estimate_pc
    p_c from the crossings of several torus sizes.
cluster_sizes
    Snapshots at fixed p: n_s, radii of gyration, the largest cluster, tau.
exact
    Exact spanning (or wrapping) counts of small grids and their figures.
graph_percolation
    Site or bond percolation on any graph: S(p), chi(p), random failure or attack.

Each function returns a result of ``percolation.results`` (``to_dict()``, ``to_json()``);
``percolation.plot`` draws them with matplotlib. Options are keyword-only after the leading
operands; ``seed=None`` draws a fresh seed, which the result records. The long calls release
the GIL and stop with KeyboardInterrupt at Ctrl-C; threshold_trials, study and estimate_pc
take ``progress=``.
"""

from . import plot, results
from ._explorer import spanning_curve, study, threshold_trials
from ._graphs import graph_percolation
from ._percolation import Percolation, UnionFind, __version__
from ._research import PercolationWarning, cluster_sizes, estimate_pc, exact, labels, order

__all__ = [
    "Percolation",
    "PercolationWarning",
    "UnionFind",
    "__version__",
    "cluster_sizes",
    "estimate_pc",
    "exact",
    "graph_percolation",
    "labels",
    "order",
    "plot",
    "results",
    "spanning_curve",
    "study",
    "threshold_trials",
]
