"""The results of the package's functions: immutable, with typed and documented fields.

Each has ``to_dict()`` and ``to_json()``: for threshold_trials, study, spanning_curve and
estimate_pc the JSON that ``percolation-stats --json`` writes for the same run (written by the
command's own writer), for exact the JSON of ``percolation-exact --json``. Fields that a run's
options did not ask for are empty arrays, so every field keeps one type. The dict-style access
of earlier releases (``result["R"]``) still works for the names they used.
"""

from __future__ import annotations

import json
from dataclasses import dataclass, field
from typing import Any, Iterator, Mapping, Optional, Tuple

import numpy as np
import numpy.typing as npt

Floats = npt.NDArray[np.float64]
Ints = npt.NDArray[np.int32]
Int64s = npt.NDArray[np.int64]

__all__ = [
    "ClusterSizes",
    "ClusterSnapshot",
    "Crossings",
    "Exact",
    "GraphPercolation",
    "SpanningCurve",
    "Study",
    "ThresholdEstimate",
    "ThresholdTrials",
    "TauFit",
]


def _readonly(array: Any, dtype: Any) -> Any:
    a = np.array(array, dtype=dtype, copy=True)
    a.setflags(write=False)
    return a


def _empty_floats() -> Floats:
    empty: Floats = _readonly([], np.float64)
    return empty


def _empty_rows() -> Floats:
    empty: Floats = _readonly(np.zeros((0, 0)), np.float64)
    return empty


def _empty_ints() -> Ints:
    empty: Ints = _readonly([], np.int32)
    return empty


def _no_floats() -> Any:
    return field(default_factory=_empty_floats)


def _no_ints() -> Any:
    return field(default_factory=_empty_ints)


class _Result:
    """What every result shares: its JSON, and the dict-style access of earlier releases."""

    _json: str
    # Earlier releases' keys that are not field names, to the fields they are now.
    _renamed: dict[str, str] = {}

    def to_json(self) -> str:
        """The result as JSON text (one line)."""
        return self._json

    def to_dict(self) -> dict[str, Any]:
        """The result as the JSON's dict: plain lists, floats, ints and strings."""
        loaded: dict[str, Any] = json.loads(self._json)
        return loaded

    def __contains__(self, key: object) -> bool:
        try:
            self[key]  # type: ignore[index]
        except (KeyError, TypeError):
            return False
        return True

    def __getitem__(self, key: str) -> Any:
        if not isinstance(key, str):
            raise TypeError(f"{type(self).__name__} is read by field name, not {key!r}")
        name = self._renamed.get(key, key)
        if name.startswith("_") or name not in self.__dataclass_fields__:  # type: ignore[attr-defined]
            raise KeyError(key)
        value = getattr(self, name)
        if isinstance(value, np.ndarray) and value.size == 0 and value.ndim == 1:
            raise KeyError(f"{key!r}: not computed by this run's options")
        return value


def _counted(count: int, what: str) -> str:
    return f"{count} {what}" + ("" if count == 1 else "s")


def _summary_repr(mean: float, ci95: Optional[Tuple[float, float]]) -> str:
    if ci95 is None:
        return f"mean {mean:.6f}"
    return f"mean {mean:.6f} ± {(ci95[1] - ci95[0]) / 2:.6f} (95 %)"


@dataclass(frozen=True, eq=False, repr=False)
class ThresholdTrials(_Result):
    """threshold_trials(): each trial's open elements at first spanning.

    Works as the array of counts too: ``np.asarray(result)``, ``len(result)``,
    ``result[i]`` and iteration give the counts.
    """

    counts: Ints
    """Shape (trials,), int32: open sites (or bonds) at the first span, in trial order."""
    n: int
    """The lattice's side."""
    trials: int
    seed: int
    """The seed the orders were drawn from: pass it again to repeat the run."""
    first_trial: int
    lattice: str
    model: str
    mean_threshold: float
    """The mean fraction open at the first span."""
    stddev: Optional[float]
    """The sample standard deviation of that fraction; None for one trial."""
    ci95: Optional[Tuple[float, float]]
    """mean ∓ 1.96 stddev / √trials; None for one trial."""
    threads: int
    seconds: float
    _json: str = field(repr=False)

    def __array__(self, dtype: Any = None) -> Any:
        return self.counts if dtype is None else self.counts.astype(dtype)

    def __len__(self) -> int:
        return len(self.counts)

    def __iter__(self) -> Iterator[int]:
        return iter(self.counts.tolist())

    def __getitem__(self, key: Any) -> Any:
        if isinstance(key, str):
            return super().__getitem__(key)
        return self.counts[key]

    def __repr__(self) -> str:
        return (
            f"<ThresholdTrials {self.trials} trials of n={self.n} ({self.lattice} "
            f"{self.model}s), {_summary_repr(self.mean_threshold, self.ci95)}, seed={self.seed}>"
        )


@dataclass(frozen=True, eq=False, repr=False)
class SpanningCurve(_Result):
    """spanning_curve(): R(p) from trials' counts, with its standard errors."""

    p: Floats
    R: Floats
    """The spanning probability at each p."""
    R_error: Floats
    """Its standard error over the trials."""
    n: int
    trials: int
    mean_threshold: float
    stddev: Optional[float]
    ci95: Optional[Tuple[float, float]]
    _json: str = field(repr=False)

    def __array__(self, dtype: Any = None) -> Any:
        # The (points, 2) rows of p and R that earlier releases returned.
        rows = np.column_stack([self.p, self.R])
        return rows if dtype is None else rows.astype(dtype)

    def __repr__(self) -> str:
        return f"<SpanningCurve of {self.trials} trials of n={self.n} at {len(self.p)} p>"


@dataclass(frozen=True, eq=False, repr=False)
class Study(_Result):
    """study(): trials with the research options.

    On open boundaries ``R`` (top to bottom) and its error; on the torus ``R_h``, ``R_v``,
    ``R_e`` (either way) and ``R_b`` (both ways); with directions ``R_lr``, ``R_e`` and
    ``R_b`` of the rectangle; with observables ``P`` and ``chi``. What a run did not compute
    is an empty array.
    """

    n: int
    """The height (with shape=) or the side."""
    trials: int
    seed: int
    """The seed the orders were drawn from: pass it again to repeat the run."""
    first_trial: int
    boundary: str
    lattice: str
    model: str
    shape: Tuple[int, int]
    """(width, height) of the grid."""
    mean_threshold: float
    """The mean fraction open at the first span (or wrap)."""
    stddev: Optional[float]
    ci95: Optional[Tuple[float, float]]
    counts: Ints
    """Shape (trials,): open elements at the first span (open) or wrap in any direction."""
    p: Floats
    R: Floats = _no_floats()
    R_error: Floats = _no_floats()
    R_h: Floats = _no_floats()
    R_h_error: Floats = _no_floats()
    R_v: Floats = _no_floats()
    R_v_error: Floats = _no_floats()
    R_e: Floats = _no_floats()
    R_e_error: Floats = _no_floats()
    R_b: Floats = _no_floats()
    R_b_error: Floats = _no_floats()
    R_lr: Floats = _no_floats()
    R_lr_error: Floats = _no_floats()
    wrap_h: Ints = _no_ints()
    wrap_v: Ints = _no_ints()
    wrap_z: Ints = _no_ints()
    counts_left_right: Ints = _no_ints()
    P: Floats = _no_floats()
    """Mean fraction of sites in the largest cluster at each p."""
    P_error: Floats = _no_floats()
    chi: Floats = _no_floats()
    """Mean of the squared cluster sizes, the largest left out, over the sites, at each p."""
    chi_error: Floats = _no_floats()
    P_trials: Floats = field(default_factory=_empty_rows)
    """With keep_trials: shape (trials, points), each trial's own P."""
    chi_trials: Floats = field(default_factory=_empty_rows)
    threads: int = 1
    seconds: float = 0.0
    _json: str = field(default="{}", repr=False)

    def __repr__(self) -> str:
        width, height = self.shape
        grid = f"{width} x {height}" + (f" x {height}" if self.lattice == "cubic" else "")
        return (
            f"<Study {self.trials} trials of {grid} ({self.lattice} {self.model}s, "
            f"{self.boundary}), {_summary_repr(self.mean_threshold, self.ci95)}, {len(self.p)} p, "
            f"seed={self.seed}>"
        )


def _chi(value: Optional[float]) -> str:
    return "none" if value is None else f"{value:.3g}"


def _freedom(k: int) -> str:
    return f"{k} degree of freedom" if k == 1 else f"{k} degrees of freedom"


@dataclass(frozen=True, eq=False, repr=False)
class Crossings(_Result):
    """One observable's crossings of its universal value, and p_c fitted through them."""

    observable: str
    target: float
    """The observable's value at p_c on the infinite torus."""
    sizes: Ints
    """The sides, as the estimate was given them."""
    p: Floats
    """Where each size's curve crosses the target."""
    error: Floats
    residual: Floats
    p_c: float
    p_c_error: float
    chi_square: Optional[float]
    """None for a fit without a degree of freedom, which passes through every crossing."""
    degrees_of_freedom: int
    _json: str = field(default="{}", repr=False)
    _renamed = {"n": "sizes"}

    def __repr__(self) -> str:
        return (
            f"<Crossings of {self.observable}: p_c = {self.p_c:.6f} ± {self.p_c_error:.6f}, "
            f"chi² {_chi(self.chi_square)} for {_freedom(self.degrees_of_freedom)}>"
        )


@dataclass(frozen=True, eq=False, repr=False)
class ThresholdEstimate(Crossings):
    """estimate_pc(): p_c from the torus sizes' crossings of R_e, with R_h and R_b as checks."""

    groups: int = 0
    fit_error: float = 0.0
    """The fit's own error, beside the jackknife's p_c_error."""
    slope: Optional[float] = 0.0
    correction: Optional[float] = None
    exponent: float = -2.75
    """a's power of N, -1/nu - omega."""
    correction_exponent: Optional[float] = None
    """b's, with fit_correction."""
    checks: Mapping[str, Crossings] = field(default_factory=dict)
    """The same fit through R_h's and R_b's crossings, by observable; read-only."""
    warning: Optional[str] = None
    """Said when the sizes are too small for the fit's corrections (also warned)."""
    seed: int = 0
    trials: Ints = _no_ints()
    """Trials of each size."""

    def __repr__(self) -> str:
        return (
            f"<ThresholdEstimate p_c = {self.p_c:.6f} ± {self.p_c_error:.6f} from sizes "
            f"{self.sizes.tolist()}, chi² {_chi(self.chi_square)} for "
            f"{_freedom(self.degrees_of_freedom)}>"
        )


@dataclass(frozen=True, eq=False, repr=False)
class TauFit(_Result):
    """The Fisher exponent τ fitted to n_s over a window of s."""

    value: float
    error: float
    chi_square: float
    degrees_of_freedom: int
    s_from: int
    """The window's first s."""
    s_to: int
    """The window's last s."""
    _json: str = field(default="{}", repr=False)
    _renamed = {"from": "s_from", "to": "s_to"}

    def __repr__(self) -> str:
        return f"<TauFit τ = {self.value:.4f} ± {self.error:.4f} over s {self.s_from}..{self.s_to}>"


@dataclass(frozen=True, eq=False, repr=False)
class CorrectedTauFit(TauFit):
    """τ fitted with the leading correction: n_s = A s^-τ (1 + b s^-Ω), Ω fixed."""

    omega: float = 72 / 91
    """Ω, the correction's exponent: 72/91 in two dimensions."""
    b: float = 0.0
    b_error: float = 0.0

    def __repr__(self) -> str:
        return (f"<CorrectedTauFit τ = {self.value:.4f} ± {self.error:.4f}, b = {self.b:.3f} ± "
                f"{self.b_error:.3f}, Ω = {self.omega:.4f} over s {self.s_from}..{self.s_to}>")


@dataclass(frozen=True, eq=False, repr=False)
class ClusterSnapshot(_Result):
    """One p of cluster_sizes(): n_s binned by doubling s, and the largest cluster."""

    p: float
    s_from: Int64s
    """Each bin's first s."""
    s_to: Int64s
    """Each bin's last s."""
    n_s: Floats
    """Clusters per site per unit of s, averaged over the bin's s."""
    n_s_error: Floats
    clusters: Int64s
    """Clusters in the bin, over all trials."""
    largest_mass: float
    """Sites in the largest cluster."""
    largest_mass_error: float
    radius_of_gyration: Floats = _no_floats()
    """In lattice spacings, by bin; open boundaries only (empty on the torus)."""
    radius_of_gyration_error: Floats = _no_floats()
    largest_radius_of_gyration: Optional[float] = None
    """In lattice spacings; None on the torus, where a wrapping cluster has none."""
    largest_radius_of_gyration_error: Optional[float] = None
    tau: Optional[TauFit] = None
    """τ plainly over the window (by default s from 256), or None where too few bins hold
    clusters."""
    tau_corrected: Optional[CorrectedTauFit] = None
    """τ with the leading correction over the window (by default s from 32), or None."""
    tau_by_window: Tuple[TauFit, ...] = ()
    """The plain fit from each bin's s to the window's last: its drift with s is the bias that
    the corrections give a window."""
    _json: str = field(default="{}", repr=False)
    _renamed = {"from": "s_from", "to": "s_to"}

    def __getitem__(self, key: str) -> Any:
        if key == "tau":
            # Earlier releases gave the fit as a dict.
            return None if self.tau is None else self.tau.to_dict()
        return super().__getitem__(key)


@dataclass(frozen=True, eq=False, repr=False)
class ClusterSizes(_Result):
    """cluster_sizes(): the snapshots, one a p in the order given; a sequence of them too."""

    snapshots: Tuple[ClusterSnapshot, ...]
    n: int
    trials: int
    seed: int
    boundary: str
    first_trial: int
    lattice: str = "square"
    model: str = "site"
    _json: str = field(default="{}", repr=False)

    def __len__(self) -> int:
        return len(self.snapshots)

    def __iter__(self) -> Iterator[ClusterSnapshot]:
        return iter(self.snapshots)

    def __getitem__(self, key: Any) -> Any:
        if isinstance(key, str):
            return super().__getitem__(key)
        return self.snapshots[key]

    def __repr__(self) -> str:
        ps = ", ".join(f"{s.p:g}" for s in self.snapshots)
        return f"<ClusterSizes of {self.trials} trials of n={self.n} at p {ps}>"


@dataclass(frozen=True, eq=False, repr=False)
class Exact(_Result):
    """exact(): the exact counts of a small grid and the figures from them."""

    n: int
    boundary: str
    cells: int
    lattice: str
    model: str
    elements: int
    """The sites, or under bonds the bonds: k runs from 0 to elements."""
    spanning: Tuple[int, ...]
    """S(0) .. S(elements): configurations with k open elements that span (on the torus: wrap)."""
    mean_threshold: float
    """The exact mean threshold."""
    stddev: float
    p: Floats
    R: Floats
    """R_n(p) exactly (on the torus R_e,n(p)), at p."""
    states: int
    """The transfer matrix's states at its widest step."""
    _json: str = field(default="{}", repr=False)
    _renamed = {"curve": "R", "mean": "mean_threshold"}

    def __repr__(self) -> str:
        return (
            f"<Exact {self.n} x {self.n} {self.lattice} {self.model} ({self.boundary}): mean threshold {self.mean_threshold:.12f}, "
            f"stddev {self.stddev:.12f}>"
        )


@dataclass(frozen=True, eq=False, repr=False)
class GraphPercolation(_Result):
    """graph_percolation(): percolation on a graph, at each p with standard errors."""

    nodes: int
    edges: int
    """The edges kept (self-loops and repeats dropped unless kept)."""
    model: str
    order: str
    """'uniform', 'degree', 'adaptive-degree' or 'scores'."""
    trials: int
    seed: int
    """The seed the orders were drawn from: pass it again to repeat the run."""
    p: Floats
    """With the uniform order each element is open with probability p; with a targeted one
    the fraction p opened last of the order (the highest removed first)."""
    S: Floats
    """The largest cluster's fraction of the nodes."""
    S_error: Floats
    second: Floats
    """The second largest cluster's fraction of the nodes."""
    second_error: Floats
    chi: Floats
    """The mean size of the cluster of an open node outside the largest, Σ' s² / Σ' s."""
    chi_error: Floats
    clusters: Floats
    """The mean number of clusters of open nodes."""
    clusters_error: Floats
    largest_jump: Tuple[float, float]
    """Where S jumps most at one opening, each trial's own: (p, its standard error)."""
    chi_peak: Tuple[float, float]
    """Where chi peaks, each trial's own: (p, its standard error)."""
    self_loops_dropped: int = 0
    repeated_edges_dropped: int = 0
    threads: int = 1
    _json: str = field(default="{}", repr=False)

    def __repr__(self) -> str:
        jump, error = self.largest_jump
        return (
            f"<GraphPercolation {self.trials} trials on {_counted(self.nodes, 'node')} and "
            f"{_counted(self.edges, 'edge')} ({self.model}s, {self.order} order): largest jump "
            f"of S at p = {jump:.4f} "
            f"± {error:.4f}, seed={self.seed}>"
        )
