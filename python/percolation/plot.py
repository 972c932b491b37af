"""Pictures of the package's results with matplotlib (imported only when a function is called).

Each function draws on ``ax`` (a new figure's axes when None) and returns the axes.
"""

from __future__ import annotations

from typing import Any, Optional, Union

import numpy as np
import numpy.typing as npt

from .results import ClusterSizes, ClusterSnapshot, SpanningCurve, Study, ThresholdEstimate

__all__ = ["clusters", "crossings", "cluster_sizes", "spanning_curve"]


def _axes(ax: Any) -> Any:
    if ax is not None:
        return ax
    import matplotlib.pyplot as plt  # type: ignore[import]  # no stubs in Debian

    return plt.figure().add_subplot()


def spanning_curve(
    result: Union[SpanningCurve, Study], *, ax: Any = None, label: Optional[str] = None
) -> Any:
    """R(p) with a band of two standard errors; on the torus each wrapping curve."""
    ax = _axes(ax)
    curves = [("R", label)]
    if isinstance(result, Study) and result.boundary == "periodic":
        curves = [("R_h", "R_h"), ("R_e", "R_e (either way)"), ("R_b", "R_b (both ways)")]
    elif isinstance(result, Study) and result.R_lr.size > 0:
        curves = [("R", "R (top to bottom)"), ("R_lr", "R_lr (left to right)"),
                  ("R_e", "R_e (either way)"), ("R_b", "R_b (both ways)")]
    for name, text in curves:
        r = getattr(result, name)
        e = getattr(result, name + "_error")
        (line,) = ax.plot(result.p, r, label=text)
        ax.fill_between(result.p, r - 2 * e, r + 2 * e, color=line.get_color(), alpha=0.25)
    ax.set_xlabel("p")
    ax.set_ylabel("spanning probability")
    ax.set_ylim(-0.02, 1.02)
    if any(text for _, text in curves):
        ax.legend()
    return ax


def cluster_sizes(
    result: Union[ClusterSizes, ClusterSnapshot], *, ax: Any = None, fit: bool = True
) -> Any:
    """n_s against s on log-log axes, with error bars, and the fitted s^-τ where there is one."""
    ax = _axes(ax)
    snapshots = result.snapshots if isinstance(result, ClusterSizes) else (result,)
    for snapshot in snapshots:
        s = np.sqrt(snapshot.s_from * snapshot.s_to.astype(np.float64))
        shown = snapshot.n_s > 0
        bars = ax.errorbar(
            s[shown],
            snapshot.n_s[shown],
            yerr=snapshot.n_s_error[shown],
            fmt="o",
            markersize=3,
            label=f"p = {snapshot.p:g}",
        )
        tau = snapshot.tau
        if fit and tau is not None:
            inside = shown & (snapshot.s_from >= tau.s_from) & (snapshot.s_to <= tau.s_to)
            if inside.any():
                k = np.flatnonzero(inside)[0]
                line = snapshot.n_s[k] * (s[inside] / s[k]) ** -tau.value
                ax.plot(
                    s[inside],
                    line,
                    color=bars[0].get_color(),
                    label=f"τ = {tau.value:.3f} ± {tau.error:.3f}",
                )
    ax.set_xscale("log")
    ax.set_yscale("log")
    ax.set_xlabel("cluster size s (sites)")
    ax.set_ylabel("n_s (clusters per site per unit of s)")
    ax.legend()
    return ax


def crossings(estimate: ThresholdEstimate, *, ax: Any = None) -> Any:
    """Each size's crossing p(N) against N^exponent (N^(-11/4) by default), with the fitted
    line to p_c at 0."""
    ax = _axes(ax)
    x = estimate.sizes.astype(np.float64) ** estimate.exponent
    ax.errorbar(x, estimate.p, yerr=estimate.error, fmt="o", label="crossings of R_e")
    # The fit over N from beyond the largest size down to the smallest: p_c + a N^exponent,
    # and with fit_correction + b N^correction_exponent.
    sizes = np.geomspace(estimate.sizes.min(), estimate.sizes.max() * 50, 200)
    xs = sizes**estimate.exponent
    fit = estimate.p_c + (estimate.slope or 0.0) * xs
    if estimate.correction is not None and estimate.correction_exponent is not None:
        fit = fit + estimate.correction * sizes**estimate.correction_exponent
    ax.plot(np.append(xs, 0), np.append(fit, estimate.p_c), label="fit")
    ax.errorbar(
        [0],
        [estimate.p_c],
        yerr=[estimate.p_c_error],
        fmt="s",
        label=f"p_c = {estimate.p_c:.6f} ± {estimate.p_c_error:.6f}",
    )
    ax.set_xlabel(f"N^({estimate.exponent:g})")
    ax.set_ylabel("crossing p")
    ax.legend()
    return ax


def clusters(labelled: npt.NDArray[np.int32], *, ax: Any = None, seed: int = 0) -> Any:
    """A labelled configuration (labels()): each cluster in a colour, closed cells white."""
    ax = _axes(ax)
    from matplotlib.colors import ListedColormap  # type: ignore[import]

    count = int(labelled.max()) + 1 if labelled.size else 0
    palette = np.random.default_rng(seed).uniform(0.15, 0.9, size=(max(count, 1), 3))
    colours = ListedColormap(np.vstack([[1.0, 1.0, 1.0], palette]))
    ax.imshow(labelled + 1, cmap=colours, vmin=0, vmax=max(count, 1), interpolation="nearest")
    ax.set_xticks([])
    ax.set_yticks([])
    return ax
