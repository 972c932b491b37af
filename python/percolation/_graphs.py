"""Percolation on any graph: graph_percolation."""

from __future__ import annotations

from typing import Any, Optional, Union

import numpy as np
import numpy.typing as npt

from . import _percolation as _core
from ._calls import Int, Model, ProgressLike, SeedLike, named_keywords, progress_callback
from ._calls import resolve_seed
from ._explorer import PLike
from .results import GraphPercolation, _readonly

Order = Union[str, npt.ArrayLike]


def _edge_arrays(edges: Any, nodes: Optional[Int]) -> tuple[Any, Any, int, str]:
    """The two ends of each edge and the node count, from an (m, 2) array, a scipy.sparse
    matrix or a networkx graph."""
    if hasattr(edges, "tocoo") and hasattr(edges, "shape"):
        rows, cols = edges.shape
        if rows != cols:
            raise ValueError(f"a graph's sparse matrix is square, not {rows} x {cols}")
        coo = edges.tocoo()
        # An undirected graph: each pair once, from either triangle.
        low = np.minimum(coo.row, coo.col)
        high = np.maximum(coo.row, coo.col)
        pairs = np.unique(np.stack([low, high], axis=1), axis=0)
        return pairs[:, 0], pairs[:, 1], int(rows), "scipy.sparse"
    if hasattr(edges, "nodes") and hasattr(edges, "edges") and hasattr(edges, "number_of_nodes"):
        index = {v: i for i, v in enumerate(edges.nodes())}
        listed = [(index[u], index[v]) for u, v, *_ in edges.edges()]
        pairs = np.array(listed, dtype=np.int64).reshape(-1, 2)
        return pairs[:, 0], pairs[:, 1], int(edges.number_of_nodes()), "networkx"
    if isinstance(edges, np.ma.MaskedArray):
        raise TypeError("edges must not be a masked array: its mask would be ignored")
    array = np.asarray(edges)
    if array.ndim != 2 or array.shape[1] != 2 or array.dtype.kind not in "iu":
        raise TypeError(
            "edges must be an (m, 2) array of ints, a scipy.sparse matrix or a networkx graph, "
            f"not {type(edges).__name__}"
            + (f" of shape {array.shape} and dtype {array.dtype}" if array.ndim > 0 else "")
        )
    if array.size and array.min() < 0:
        raise ValueError(f"edges must join nodes from 0, not {int(array.min())}")
    count = int(array.max()) + 1 if nodes is None and array.size else nodes
    if count is None:
        raise ValueError("edges is empty: give nodes= for a graph without edges")
    if nodes is None and count > 2**31 - 1:
        raise ValueError(
            f"edges join node {count - 1}: the trials take at most 2**31 - 1 nodes, ids 0 to "
            f"{2**31 - 2}"
        )
    return array[:, 0], array[:, 1], int(count), "edges"


@named_keywords
def graph_percolation(
    edges: Any,
    trials: Int,
    *,
    nodes: Optional[Int] = None,
    model: Model = "site",
    order: Order = "uniform",
    p: PLike = None,
    points: Optional[Int] = None,
    seed: SeedLike = None,
    threads: Optional[Int] = None,
    keep_self_loops: bool = False,
    keep_repeated_edges: bool = False,
    progress: ProgressLike = None,
) -> GraphPercolation:
    """Percolation on any graph, as ``percolation-graph GRAPH TRIALS`` runs it.

    Each trial opens the nodes (site percolation) or the edges (bond) one at a time, in a
    uniformly random order or a targeted one, and the observables after each opening are
    carried to every p: S(p), the largest cluster's fraction of the nodes; the second
    largest's; chi(p), the mean size of the cluster of an open node outside the largest;
    the number of clusters; each with its standard error over the trials.

    Parameters
    ----------
    edges : (m, 2) array of int, scipy.sparse matrix or networkx graph
        The graph: an edge a row of node ids from 0 (nodes is then the largest id + 1 unless
        given); a square sparse adjacency matrix (each pair once, whichever triangle holds
        it); or a networkx graph (its nodes numbered in their order, isolated ones kept).
    trials : int
        Number of trials, 1 to 100000000.
    nodes : int or None, default None
        The number of nodes, for an array whose largest ids are isolated.
    model : {'site', 'bond'}, default 'site'
        Nodes open (site) or edges open with every node there (bond).
    order : {'uniform', 'degree', 'adaptive-degree'} or array of float, default 'uniform'
        Random failure (uniform), or an attack removing the highest first: the degree (an
        edge's: the edges beside it), the degree among the nodes left as they go (sites
        only), or a score an element; ties in a random order of the trial's seed.
    p : float, sequence of floats or None, default None
        The curves at these p (each 0 to 1).
    points : int or None, default None (101)
        Or at this many evenly spaced p from 0 to 1; not with p=.
    seed, threads, progress
        As threshold_trials takes them; the seed draws the orders.
    keep_self_loops, keep_repeated_edges : bool, default False
        Keep an edge from a node to itself, and an edge listed again (dropped and counted
        by default).

    Returns
    -------
    GraphPercolation
        ``p`` and ``S``, ``second``, ``chi``, ``clusters`` with their errors; the largest
        jump of S and the peak of chi as the threshold's finite-size estimates.

    Raises
    ------
    ValueError, TypeError, MemoryError
        For a value out of range, a wrong type or a keyword the function does not take, or
        a run larger than memory.
    KeyboardInterrupt
        At Ctrl-C; the call stops within a second.
    """
    first, second, count, source = _edge_arrays(edges, nodes)
    used = resolve_seed(seed)
    scores = order if isinstance(order, str) else np.asarray(order, dtype=np.float64)
    with progress_callback(progress, "graph_percolation") as callback:
        out = _core.graph_trials(
            first, second, count, trials, used, threads, model, scores, points, p,
            keep_self_loops, keep_repeated_edges, source, callback,
        )
    return GraphPercolation(
        nodes=int(out["nodes"]),
        edges=int(out["edges"]),
        model=str(model),
        order=order if isinstance(order, str) else "scores",
        trials=int(trials),
        seed=int(used),
        p=_readonly(out["p"], np.float64),
        S=_readonly(out["S"], np.float64),
        S_error=_readonly(out["S_error"], np.float64),
        second=_readonly(out["second"], np.float64),
        second_error=_readonly(out["second_error"], np.float64),
        chi=_readonly(out["chi"], np.float64),
        chi_error=_readonly(out["chi_error"], np.float64),
        clusters=_readonly(out["clusters"], np.float64),
        clusters_error=_readonly(out["clusters_error"], np.float64),
        largest_jump=(float(out["largest_jump"][0]), float(out["largest_jump"][1])),
        chi_peak=(float(out["chi_peak"][0]), float(out["chi_peak"][1])),
        self_loops_dropped=int(out["self_loops_dropped"]),
        repeated_edges_dropped=int(out["repeated_edges_dropped"]),
        threads=int(out["threads"]),
        _json=out["json"],
    )
