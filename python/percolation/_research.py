"""The research functions: orders, configurations, p_c, cluster sizes and exact answers."""

from __future__ import annotations

import json
import time
import warnings
from types import MappingProxyType
from typing import Any, Optional, Sequence, Tuple, Union

import numpy as np
import numpy.typing as npt

from . import _percolation as _core
from ._calls import Boundary, Int, Lattice, Model, ProgressLike, SeedLike, named_keywords, resolve_seed, progress_callback
from ._explorer import PLike
from .results import (
    ClusterSizes,
    ClusterSnapshot,
    CorrectedTauFit,
    Crossings,
    Exact,
    TauFit,
    ThresholdEstimate,
    _readonly,
)

PercolationWarning = _core.PercolationWarning


@named_keywords
def order(n: Int, seed: Int, trial: Int = 0) -> npt.NDArray[np.uint32]:
    """The cells of an n x n grid in the order trial ``trial`` of ``seed`` opens them on open
    boundaries: the order every front end uses (percolation-stats, its MPI ranks, --save and
    --merge, this package, the page). The trial's key depends on n, so orders of two sizes
    under one seed are independent.

    Parameters
    ----------
    n : int
        Side of the grid, 1 to 46340 (an order of 46340² cells takes 8.6 GB).
    seed : int
        Seed of the opening orders, 0 to 2**64 - 1 (a trial's seed, as results record it).
    trial : int, default 0
        Index of the trial, 0 to 2**64 - 1.

    Returns
    -------
    numpy.ndarray
        Shape (n * n,), uint32: cell row * n + col at the position it opens.

    Raises
    ------
    ValueError, TypeError, MemoryError
        For a value out of range, a wrong type or a keyword the function does not take, or
        a run larger than memory.
    KeyboardInterrupt
        At Ctrl-C; the call stops within a second.
    """
    result: npt.NDArray[np.uint32] = _core.order(n, seed, trial)
    return result


@named_keywords
def labels(
    n: Int,
    seed: Int,
    trial: Int,
    p: Union[float, np.floating[Any]],
    *,
    boundary: Boundary = "open",
) -> npt.NDArray[np.int32]:
    """Trial ``trial``'s configuration at p, labelled by cluster: the snapshot that
    ``cluster_sizes(n, 1, p=p, seed=seed, first_trial=trial, boundary=boundary)`` takes (at
    its first p; a snapshot at a later p of a list draws its own K).

    The first K cells of the trial's opening order are open, K drawn from Binomial(n², p) by
    the trial's own generator, so each cell is open with probability p independently. The
    trial's key depends on the boundary, so the torus's configuration of one seed and trial
    is another than the open grid's, not the same cells joined across the edges.

    Parameters
    ----------
    n : int
        Side of the grid, 1 to 46340.
    seed, trial : int
        The trial, as order() takes it.
    p : float
        The probability a cell is open, 0 to 1.
    boundary : {'open', 'periodic'}, default 'open'
        With 'periodic' clusters join across the edges.

    Returns
    -------
    numpy.ndarray
        Shape (n, n), int32: each open cell's cluster (0, 1, ... in the order of each
        cluster's first cell, row by row from the top left), -1 for a closed cell.

    Raises
    ------
    ValueError, TypeError, MemoryError
        For a value out of range, a wrong type or a keyword the function does not take, or
        a run larger than memory.
    KeyboardInterrupt
        At Ctrl-C; the call stops within a second.
    """
    result: npt.NDArray[np.int32] = _core.labels(n, seed, trial, p, boundary)
    return result


def _crossings(d: dict[str, Any], text: str) -> dict[str, Any]:
    return dict(
        observable=str(d["observable"]),
        target=float(d["target"]),
        sizes=_readonly(d["n"], np.int32),
        p=_readonly(d["p"], np.float64),
        error=_readonly(d["error"], np.float64),
        residual=_readonly(d["residual"], np.float64),
        p_c=float(d["p_c"]),
        p_c_error=float(d["p_c_error"]),
        chi_square=None if d["chi_square"] is None else float(d["chi_square"]),
        degrees_of_freedom=int(d["degrees_of_freedom"]),
        _json=text,
    )


@named_keywords
def estimate_pc(
    sizes: Union[Sequence[Int], npt.NDArray[np.integer[Any]]],
    trials: Union[Int, Sequence[Int], npt.NDArray[np.integer[Any]]],
    *,
    seed: SeedLike = None,
    threads: Optional[Int] = None,
    groups: Int = 100,
    fit_correction: Union[bool, np.bool_] = False,
    exponent_nu: Optional[float] = None,
    omega: Optional[float] = None,
    progress: ProgressLike = None,
) -> ThresholdEstimate:
    """p_c from the torus sizes' crossings of R_e, as ``percolation-stats SIZES TRIALS
    --boundary periodic --estimate-pc`` computes it: weighted least squares of
    p(N) = p_c + a N^(-1/nu-omega) (+ b N^(-1/nu-omega-3/2) with fit_correction; by default
    nu = 4/3 and omega = 2, N^(-11/4) and N^(-17/4)), its jackknife error, chi-square and
    residuals, and the same from R_h and R_b and from successive sizes' crossings as checks.

    Parameters
    ----------
    sizes : sequence of int
        The sides, 2 to 16 different ones (three or more with fit_correction), each 1 to
        46340.
    trials : int or sequence of int
        Trials of every size, or of each, each 2 to 100000000.
    seed, threads, progress
        As threshold_trials takes them.
    groups : int, default 100
        Jackknife groups of trials, 2 to 10000 (at most the trials).
    fit_correction : bool, default False
        Fit the correction term too.
    exponent_nu, omega : float, optional
        nu and the exponent omega of the correction that shifts the crossings, as
        ``--exponent-nu`` and ``--omega`` take them (above 0, at most 10); None for 4/3 and 2.

    Returns
    -------
    ThresholdEstimate
        ``p_c``, ``p_c_error`` (the jackknife's), ``fit_error``, ``chi_square`` (None without a
        degree of freedom), ``degrees_of_freedom``, per size ``sizes``, ``p``, ``error`` and ``residual``, and
        ``checks`` for R_h and R_b.


    Raises
    ------
    ValueError, TypeError, MemoryError
        For a value out of range, a wrong type or a keyword the function does not take, or
        a run larger than memory.
    KeyboardInterrupt
        At Ctrl-C; the call stops within a second.

    Warns
    -----
    PercolationWarning
        When the sizes are too small for the fit's corrections, when the fit has no degrees
        of freedom (its chi-square then says nothing), and when memory holds fewer grids
        than threads.
    """
    used = resolve_seed(seed)
    with progress_callback(progress, "estimate_pc") as callback:
        out = _core.estimate_pc(sizes, trials, used, threads, groups, fit_correction,
                                exponent_nu, omega, callback)
    document = json.loads(out["json"])
    written = document["estimate_pc"]
    checks = MappingProxyType({
        name: Crossings(**_crossings(check, json.dumps(c)))
        for (name, check), c in zip(out["checks"].items(), written["checks"])
    })
    counts = trials if not isinstance(trials, (int, np.integer)) else [trials] * len(sizes)
    estimate = ThresholdEstimate(
        **_crossings(out, out["json"]),
        groups=int(out["groups"]),
        fit_error=float(out["fit_error"]),
        slope=None if out["slope"] is None else float(out["slope"]),
        correction=None if out["correction"] is None else float(out["correction"]),
        exponent=float(written["exponent"]),
        correction_exponent=written.get("correction_exponent"),
        checks=checks,
        warning=out["warning"],
        seed=int(used),
        trials=_readonly(list(counts), np.int32),
    )
    # The estimate's own warning: sizes too small for the fit, or a fit without a degree of
    # freedom.
    if estimate.warning is not None:
        warnings.warn(estimate.warning, PercolationWarning, stacklevel=3)
    return estimate


def _tau_fit(fit: dict[str, Any]) -> TauFit:
    return TauFit(
        value=float(fit["value"]),
        error=float(fit["error"]),
        chi_square=float(fit["chi_square"]),
        degrees_of_freedom=int(fit["degrees_of_freedom"]),
        s_from=int(fit["from"]),
        s_to=int(fit["to"]),
        _json=json.dumps(fit, separators=(",", ":")),
    )


def _snapshot(d: dict[str, Any]) -> ClusterSnapshot:
    written = json.loads(d["json"])
    fit = None if written["tau"] is None else _tau_fit(written["tau"])
    corrected = None
    if written["tau_corrected"] is not None:
        c = written["tau_corrected"]
        plain = _tau_fit(c)
        corrected = CorrectedTauFit(
            value=plain.value,
            error=plain.error,
            chi_square=plain.chi_square,
            degrees_of_freedom=plain.degrees_of_freedom,
            s_from=plain.s_from,
            s_to=plain.s_to,
            omega=float(c["omega"]),
            b=float(c["b"]),
            b_error=float(c["b_error"]),
            _json=json.dumps(c, separators=(",", ":")),
        )
    radii = "radius_of_gyration" in d
    extra: dict[str, Any] = {}
    if radii:
        extra = dict(
            radius_of_gyration=_readonly(d["radius_of_gyration"], np.float64),
            radius_of_gyration_error=_readonly(d["radius_of_gyration_error"], np.float64),
            largest_radius_of_gyration=float(d["largest_radius_of_gyration"]),
            largest_radius_of_gyration_error=float(d["largest_radius_of_gyration_error"]),
        )
    return ClusterSnapshot(
        p=float(d["p"]),
        s_from=_readonly(d["from"], np.int64),
        s_to=_readonly(d["to"], np.int64),
        n_s=_readonly(d["n_s"], np.float64),
        n_s_error=_readonly(d["n_s_error"], np.float64),
        clusters=_readonly(d["clusters"], np.int64),
        largest_mass=float(d["largest_mass"]),
        largest_mass_error=float(d["largest_mass_error"]),
        tau=fit,
        tau_corrected=corrected,
        tau_by_window=tuple(_tau_fit(w) for w in written["tau_by_window"]),
        _json=d["json"],
        **extra,
    )


@named_keywords
def cluster_sizes(
    n: Int,
    trials: Int,
    *,
    p: PLike = None,
    seed: SeedLike = None,
    threads: Optional[Int] = None,
    boundary: Boundary = "open",
    first_trial: Int = 0,
    tau_range: Optional[Tuple[Int, Int]] = None,
    lattice: Lattice = "square",
    model: Model = "site",
) -> ClusterSizes:
    """Snapshots at fixed p, as ``percolation-stats N TRIALS --cluster-sizes`` takes them:
    each trial's first Binomial(elements, p) sites (or bonds) open, their clusters labelled.

    Parameters
    ----------
    n : int
        Side of the grid, 1 to 46340 for the square lattice's sites (as threshold_trials takes
        it for the lattice and model).
    trials : int
        Snapshots at each p, one a trial, 1 to 100000000.
    p : float, sequence of floats or None, default None
        The p of the snapshots (each 0 to 1); None for p_c = 0.592746.
    seed, threads, first_trial
        As threshold_trials takes them.
    boundary : {'open', 'periodic'}, default 'open'
        Labelled on open boundaries or on the torus (where τ is best measured: open
        boundaries' edges bias it).
    tau_range : (int, int) or None, default None
        The τ fits' window of s, (from, to) with 1 <= from < to, as ``--tau-range FROM:TO``;
        None for s from 256 (the plain fit) or 32 (the corrected one) to a tenth of the
        largest cluster.
    lattice : {'square', 'triangular'}, default 'square'
        The square lattice, or the triangular one (sites only; its radii in the lattice's own
        spacing, the rows sheared into triangles).
    model : {'site', 'bond'}, default 'site'
        Sites, or the square lattice's bonds (every site present: n_s counts clusters of s
        sites, isolated sites among them).

    Returns
    -------
    ClusterSizes
        One ClusterSnapshot a p: n_s in clusters per site per unit of s, binned by doubling
        s; on open boundaries the radii of gyration in lattice spacings; the largest
        cluster's mass in sites; τ fitted where enough bins hold clusters, plainly (tau), with
        the leading correction n_s = A s^-τ (1 + b s^-Ω), Ω = 72/91 (tau_corrected), and
        plainly from each bin on (tau_by_window, the window's bias).

    Raises
    ------
    ValueError, TypeError, MemoryError
        For a value out of range, a wrong type or a keyword the function does not take, or
        a run larger than memory.
    KeyboardInterrupt
        At Ctrl-C; the call stops within a second.
    """
    used = resolve_seed(seed)
    out = _core.cluster_sizes(
        n, trials, used, threads, p, boundary, first_trial, tau_range, lattice, model
    )
    snapshots = tuple(_snapshot(d) for d in out)
    text = json.dumps(
        {
            "n": int(n),
            "trials": int(trials),
            "seed": int(used),
            "cluster_sizes": [json.loads(d["json"]) for d in out],
        },
        separators=(",", ":"),
    )
    return ClusterSizes(
        snapshots=snapshots,
        n=int(n),
        trials=int(trials),
        seed=int(used),
        boundary=str(boundary),
        first_trial=int(first_trial),
        lattice=str(lattice),
        model=str(model),
        _json=text,
    )


@named_keywords
def exact(
    n: Int,
    *,
    boundary: Boundary = "open",
    p: PLike = None,
    threads: Optional[Int] = None,
    lattice: Lattice = "square",
    model: Model = "site",
) -> Exact:
    """The exact counts of the n x n grid, as ``percolation-exact N --json`` gives them.

    S(k), the configurations with k open sites (or bonds) that span top to bottom (on the
    torus: in which a cluster wraps either way), for every k, by a transfer matrix; from them
    exactly the mean threshold, its standard deviation and R_n(p) (on the torus R_e,n(p)).

    Parameters
    ----------
    n : int
        Side of the grid, 1 to 16 open, 1 to 12 periodic, where memory holds it: open 14
        takes under a minute and 1.5 GiB, 15 two minutes and 3.7 GiB, 16 seven minutes and
        10 GiB (ten threads); periodic 8 takes 10 to 20 s and 1 GiB, 9 a minute and 13 GiB
        (15 threads), 10 about 200 GiB. Square bonds 2 to 12 (11 takes 22 s and 1.2 GiB, 12
        two and a half minutes and 5 GiB; periodic 2 to 6, 6 takes 85 s and 7 GiB),
        triangular sites 1 to 13 (12 takes 15 s and 0.9 GiB, 13 70 s and 2.9 GiB; periodic 1
        to 7, 7 takes 26 s and 2.9 GiB), on one thread. A size the memory cannot hold is
        refused before the work starts (MemoryError).
    boundary : {'open', 'periodic'}, default 'open'
        The open grid or the torus.
    p : float, sequence of floats or None, default None
        Where to evaluate R (each 0 to 1); None for 101 points from 0 to 1.
    threads : int or None, default None
        Threads for the counting, 1 to 4096; the counts are the same for any number.
    lattice : {'square', 'triangular'}, default 'square'
        The square lattice, or the triangular one as the explorer embeds it (sites only).
    model : {'site', 'bond'}, default 'site'
        Sites, or the square lattice's bonds with every site present.

    Returns
    -------
    Exact
        ``spanning`` (exact ints S(0) .. S(n²)), ``mean_threshold``, ``stddev``, ``p`` and ``R``.

    Raises
    ------
    ValueError, TypeError, MemoryError
        For a value out of range, a wrong type or a keyword the function does not take, or
        a run larger than memory.
    KeyboardInterrupt
        At Ctrl-C; the call stops within a second.
    """
    start = time.perf_counter()
    out = _core.exact(n, boundary, p, threads, lattice, model)
    seconds = time.perf_counter() - start
    p_values = _readonly(out["p"], np.float64)
    curve = _readonly(out["curve"], np.float64)
    document = {
        "boundary": out["boundary"],
        "cells": out["cells"],
        "curve": [[float(a), float(b)] for a, b in zip(p_values, curve)],
        "elements": out["elements"],
        "lattice": out["lattice"],
        "mean": out["mean"],
        "model": out["model"],
        "n": out["n"],
        "seconds": seconds,
        "spanning": [str(s) for s in out["spanning"]],
        "states": out["states"],
        "stddev": out["stddev"],
    }
    return Exact(
        n=int(out["n"]),
        boundary=str(out["boundary"]),
        cells=int(out["cells"]),
        lattice=str(out["lattice"]),
        model=str(out["model"]),
        elements=int(out["elements"]),
        spanning=tuple(int(s) for s in out["spanning"]),
        mean_threshold=float(out["mean"]),
        stddev=float(out["stddev"]),
        p=p_values,
        R=curve,
        states=int(out["states"]),
        _json=json.dumps(document, separators=(",", ":")),
    )
