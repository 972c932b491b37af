#!/usr/bin/python3
"""Pool the tau fits of independent runs: percolation-stats --cluster-sizes --json outputs,
one a seed, of one N and p.

Snapshots are not saved, so runs of different seeds cannot be merged into one run; their
estimates are independent, though, and are pooled here by the weighted mean, each weighted by
1 / error^2, the error 1 / sqrt(sum of the weights). The seeds' chi-square about the mean says
whether their errors hold their spread: where it exceeds its degrees of freedom the error is
also given scaled by sqrt(chi-square / degrees of freedom).

    scripts/pool-tau.py run-1.json run-2.json ...
"""

import json
import math
import sys

TAU = 187 / 91


def pooled(label, fits):
    weights = [1 / f["error"] ** 2 for f in fits]
    mean = sum(w * f["value"] for w, f in zip(weights, fits)) / sum(weights)
    error = 1 / math.sqrt(sum(weights))
    chi = sum(((f["value"] - mean) / f["error"]) ** 2 for f in fits)
    dof = len(fits) - 1
    scaled = error * math.sqrt(chi / dof) if dof > 0 and chi > dof else error
    print(f"{label:28} {mean:.5f} +- {error:.5f}  ({(mean - TAU) / error:+.1f} sigma from 187/91)"
          f"  seeds' chi-square {chi:.1f} for {dof}; scaled error {scaled:.5f}"
          f" ({(mean - TAU) / scaled:+.1f} sigma)")


def main(files):
    if len(files) < 2:
        sys.exit("usage: pool-tau.py RUN.json RUN.json ... (two or more runs of other seeds)")
    snapshots = []
    for name in files:
        with open(name, encoding="utf-8") as f:
            run = json.load(f)
        snapshots.append(run["cluster_sizes"][0])
    print(f"{len(files)} runs; 187/91 = {TAU:.5f}")
    for key, label in (("tau", "tau, plain"), ("tau_corrected", "tau, corrected")):
        fits = [s[key] for s in snapshots if s[key] is not None]
        if len(fits) == len(snapshots):
            windows = {(f["from"], f["to"]) for f in fits}
            shown = ", ".join(f"s {a} to {b}" for a, b in sorted(windows))
            pooled(f"{label} ({shown})", fits)
    starts = sorted({w["from"] for s in snapshots for w in s["tau_by_window"]})
    for start in starts:
        fits = [w for s in snapshots for w in s["tau_by_window"] if w["from"] == start]
        if len(fits) == len(snapshots):
            pooled(f"plain from s = {start}", fits)


if __name__ == "__main__":
    main(sys.argv[1:])
