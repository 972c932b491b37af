"""The explorer's trials: threshold_trials, spanning_curve and study."""

from __future__ import annotations

import json

from typing import Any, Optional, Sequence, Tuple, Union

import numpy as np
import numpy.typing as npt

from . import _percolation as _core
from ._calls import Boundary, Int, Lattice, Model, ProgressLike, SeedLike, named_keywords, optional_float, resolve_seed
from ._calls import progress_callback
from .results import SpanningCurve, Study, ThresholdTrials, _readonly

PLike = Union[float, np.floating[Any], Sequence[float], npt.NDArray[np.floating[Any]], None]

_ARRAYS = {
    "counts": np.int32,
    "counts_left_right": np.int32,
    "wrap_h": np.int32,
    "wrap_v": np.int32,
    "wrap_z": np.int32,
}


def _ci95(value: Any) -> Optional[Tuple[float, float]]:
    return None if value is None else (float(value[0]), float(value[1]))


@named_keywords
def threshold_trials(
    n: Int,
    trials: Int,
    *,
    seed: SeedLike = None,
    threads: Optional[Int] = None,
    first_trial: Int = 0,
    lattice: Lattice = "square",
    model: Model = "site",
    progress: ProgressLike = None,
) -> ThresholdTrials:
    """Each trial's number of open sites (or bonds) when the lattice first spans from its
    first row (layer) to its last.

    Trial i opens the elements in an order drawn from the seed and i alone, so the counts are
    those of ``percolation-stats N TRIALS --json --counts`` with the same seed, first trial,
    lattice and model, whatever the threads.

    Parameters
    ----------
    n : int
        Side of the lattice: 1 to 46340 for the square lattice's sites; the sides
        ``percolation-stats --lattice --model`` takes for the others (2 and up for bonds,
        1 to 1290 for the cubic lattice's sites, 2 to 894 for its bonds).
    trials : int
        Number of trials, 1 to 100000000.
    seed : None, int, numpy.random.SeedSequence or numpy.random.Generator, default None
        Seed of the opening orders: an int 0 to 2**64 - 1; None draws a fresh one, a
        SeedSequence or Generator gives one. The result's ``seed`` is the one used, so a run
        can be repeated; two calls with seed=None are independent runs.
    threads : int or None, default None
        Worker threads, 1 to 4096; None for all hardware threads (fewer when memory holds
        fewer grids, with a PercolationWarning).
    first_trial : int, default 0
        Index of the first trial, 0 to 2**64 - 1 - 100000000.
    lattice : {'square', 'triangular', 'honeycomb', 'cubic'}, default 'square'
        The lattice, n x n (n x n x n for 'cubic'), as ``--lattice``.
    model : {'site', 'bond'}, default 'site'
        What a trial opens, its sites or its bonds, as ``--model``.
    progress : bool or callable, default None
        True shows a progress bar (tqdm where installed); a callable is given
        (done, total) trials as they finish.

    Returns
    -------
    ThresholdTrials
        ``counts`` (trials,) int32 in trial order, their ``mean_threshold`` (the mean fraction open), ``stddev`` and
        ``ci95``, and the run's ``seed``; ``np.asarray(result)`` is the counts.

    Raises
    ------
    ValueError, TypeError, MemoryError
        For a value out of range, a wrong type, or not even one grid in memory.
    KeyboardInterrupt
        At Ctrl-C; the call stops within a second.
    """
    used = resolve_seed(seed)
    with progress_callback(progress, "threshold_trials") as callback:
        out = _core.threshold_trials(n, trials, used, threads, first_trial, lattice, model, callback)
    return ThresholdTrials(
        counts=_readonly(out["counts"], np.int32),
        n=int(n),
        trials=int(trials),
        seed=int(used),
        first_trial=int(first_trial),
        lattice=str(lattice),
        model=str(model),
        mean_threshold=float(out["mean"]),
        stddev=optional_float(out["stddev"]),
        ci95=_ci95(out["ci95"]),
        threads=int(out["threads"]),
        seconds=float(out["seconds"]),
        _json=out["json"],
    )


@named_keywords
def spanning_curve(
    counts: Union[ThresholdTrials, Sequence[int], npt.NDArray[np.integer[Any]]],
    n: Int,
    *,
    p: PLike = None,
    points: Optional[Int] = None,
    lattice: Lattice = "square",
    model: Model = "site",
) -> SpanningCurve:
    """The spanning probability R(p) from trials' counts, with its standard errors.

    Newman and Ziff's convolution of the counts with binomial weights (Phys. Rev. E 64,
    016706, 2001), as ``percolation-stats --points`` gives it.

    Parameters
    ----------
    counts : ThresholdTrials or array_like of int
        Shape (trials,): open elements at first spanning, as threshold_trials gives them;
        1 to 100000000 of them. Not a masked or 2-D array.
    n : int
        Side of the lattice they came from.
    p : float, sequence of floats or None, default None
        R at exactly these p (each 0 to 1, at most 1000000), in the order given.
    points : int or None, default None (101)
        Or at this many evenly spaced p from 0 to 1, 2 to 1000000; not with p=.
    lattice, model : str
        The lattice and model the counts came from, as threshold_trials takes them.

    Returns
    -------
    SpanningCurve
        ``p``, ``R`` and ``R_error`` (points,) float64, and the counts' ``mean_threshold``,
        ``stddev`` and ``ci95``.

    Raises
    ------
    ValueError, TypeError, MemoryError
        For a value out of range, a wrong type or a keyword the function does not take, or
        a run larger than memory.
    KeyboardInterrupt
        At Ctrl-C; the call stops within a second.
    """
    given: Any = counts
    if isinstance(counts, ThresholdTrials):
        # The trials say what they are: a different n, lattice or model is a mistake.
        for name, asked, known in (("n", n, counts.n), ("lattice", lattice, counts.lattice),
                                   ("model", model, counts.model)):
            if asked != known:
                raise ValueError(
                    f"{name}={asked!r}, but the trials are of {name}={known!r}: pass the "
                    f"trials' own, or their counts as an array"
                )
        given = counts.counts
    out = _core.spanning_curve(given, n, points, lattice, model, p)
    document = json.loads(out["json"])
    if isinstance(counts, ThresholdTrials):
        # The command's run of these trials: their seed (and first trial) with the curve.
        document["seed"] = counts.seed
        if counts.first_trial != 0:
            document["first_trial"] = counts.first_trial
    else:
        # Counts alone carry no seed.
        del document["seed"]
    return SpanningCurve(
        p=_readonly(out["p"], np.float64),
        R=_readonly(out["R"], np.float64),
        R_error=_readonly(out["R_error"], np.float64),
        n=int(n),
        trials=int(np.asarray(given).size),
        mean_threshold=float(out["mean"]),
        stddev=optional_float(out["stddev"]),
        ci95=_ci95(out["ci95"]),
        _json=json.dumps(document, separators=(",", ":")),
    )


@named_keywords
def study(
    n: Optional[Int],
    trials: Int,
    *,
    seed: SeedLike = None,
    threads: Optional[Int] = None,
    boundary: Boundary = "open",
    observables: Union[bool, np.bool_] = False,
    points: Optional[Int] = None,
    p: PLike = None,
    first_trial: Int = 0,
    lattice: Lattice = "square",
    model: Model = "site",
    keep_trials: Union[bool, np.bool_] = False,
    shape: Optional[Sequence[Int]] = None,
    directions: Union[bool, np.bool_] = False,
    progress: ProgressLike = None,
) -> Study:
    """The explorer's trials with its research options, as ``percolation-stats`` runs them
    with ``--boundary``, ``--observables``, ``--points``/``--p``, ``--lattice``, ``--model``,
    ``--shape`` and ``--directions``.

    Parameters
    ----------
    n : int or None
        Side of the lattice, as threshold_trials takes it (even on the honeycomb torus);
        None with shape=.
    trials : int
        Number of trials, 1 to 100000000.
    seed, threads, first_trial, lattice, model, progress
        As threshold_trials takes them.
    boundary : {'open', 'periodic'}, default 'open'
        Open: a trial ends when the lattice first spans its first row (layer) to its last.
        Periodic: on the torus, when a cluster first wraps along x, y (and z on the cubic
        lattice).
    observables : bool, default False
        Also P, the fraction of sites in the largest cluster, and chi, the squared cluster
        sizes summed over every cluster but the largest, per site, across p.
    points : int or None, default None (101)
        Points of the curves, 2 to 1000000, at p = i / (points - 1); not with p=.
    p : float, sequence of floats or None, default None
        The curves and observables at exactly these p (each 0 to 1, at most 1000000).
    keep_trials : bool, default False
        With observables, each trial's own P and chi too (``P_trials``, ``chi_trials``).
    shape : (int, int) or None, default None
        Square sites or bonds, or triangular sites, on open boundaries: a grid (width, height)
        in place of n (each side from 2 under bonds).
    directions : bool, default False
        Square sites or bonds, or triangular sites, on open boundaries: also when a cluster
        first joins left to right.

    Returns
    -------
    Study
        The counts and their summary; ``p`` and the curves with their errors (``R`` open,
        ``R_h``, ``R_v``, ``R_e``, ``R_b`` periodic); with observables ``P`` and ``chi``.
        What the options did not ask for is an empty array.

    Raises
    ------
    ValueError, TypeError, MemoryError
        For a value out of range, a wrong type or a keyword the function does not take, or
        a run larger than memory.
    KeyboardInterrupt
        At Ctrl-C; the call stops within a second.
    """
    used = resolve_seed(seed)
    with progress_callback(progress, "study") as callback:
        out = _core.study(
            n, trials, used, threads, boundary, observables, points, first_trial, lattice, model,
            p, keep_trials, shape, directions, callback,
        )
    arrays: dict[str, Any] = {}
    for key, value in out.items():
        if isinstance(value, np.ndarray):
            dtype = _ARRAYS.get(key, np.float64)
            arrays[key] = _readonly(value, dtype)
    side = int(shape[1]) if shape is not None else int(n)  # type: ignore[arg-type]
    width = int(shape[0]) if shape is not None else side
    return Study(
        n=side,
        trials=int(trials),
        seed=int(used),
        first_trial=int(first_trial),
        boundary=str(boundary),
        lattice=str(lattice),
        model=str(model),
        shape=(width, side),
        mean_threshold=float(out["mean"]),
        stddev=optional_float(out["stddev"]),
        ci95=_ci95(out["ci95"]),
        threads=int(out["threads"]),
        seconds=float(out["seconds"]),
        _json=out["json"],
        **arrays,
    )
