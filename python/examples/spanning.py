"""R(p) near the threshold for three sizes, from the same trials percolation-stats would run.

Run with the package installed (or PYTHONPATH at the build's python directory); writes
spanning.png where matplotlib is found and prints the table either way.
"""

import numpy as np
import numpy.typing as npt

import percolation
from percolation.results import SpanningCurve


def crossing(curve: SpanningCurve, level: float = 0.5) -> float:
    """The p where R(p) first reaches `level`, by linear interpolation between points."""
    p, r = curve.p, curve.R
    above = int(np.argmax(r >= level))
    if above == 0:
        return float(p[0])
    t = (level - r[above - 1]) / (r[above] - r[above - 1])
    return float(p[above - 1] + t * (p[above] - p[above - 1]))


def main() -> None:
    curves: dict[int, SpanningCurve] = {}
    for n in (16, 32, 64):
        trials = percolation.threshold_trials(n, 400, seed=1, threads=2)
        thresholds: npt.NDArray[np.float64] = trials.counts / n**2
        curves[n] = percolation.spanning_curve(trials, n, points=201)
        print(f"{n:3} x {n:<3} mean threshold {thresholds.mean():.4f}, R = 1/2 at p = "
              f"{crossing(curves[n]):.4f}")

    side = np.int64(32)  # numpy's integers are taken wherever an int is
    torus = percolation.study(side, 200, seed=2, boundary="periodic", points=51)
    R_e: npt.NDArray[np.float64] = torus.R_e
    print("R_e on the 32 x 32 torus at p = 0.6:", float(np.interp(0.6, torus.p, R_e)))

    grid = percolation.Percolation(3)
    for row in range(3):
        grid.do_open(row, 1)
    grid.print_grid()
    print("percolates:", grid.percolates(), "full (2, 1):", grid.is_full(2, 1))
    full: npt.NDArray[np.bool_] = grid.full_mask()
    print("full cells:", int(full.sum()))

    try:
        import matplotlib.pyplot as plt  # type: ignore[import]  # no stubs in Debian
    except ImportError:
        return
    ax = plt.figure().add_subplot()
    for n, curve in curves.items():
        percolation.plot.spanning_curve(curve, ax=ax, label=f"{n} x {n}")
    ax.axvline(0.592746, linestyle="--", color="grey")
    plt.savefig("spanning.png")


if __name__ == "__main__":
    main()
