"""exact() against every configuration of small grids and against percolation-exact."""

import itertools
import json
import math
import os
import subprocess

import numpy as np
import pytest

import percolation

EXACT = os.environ.get("PERCOLATION_EXACT", "percolation-exact")


def spans(open_sites, n):
    # Flood from the open sites of the top row.
    seen = {(0, c) for c in range(n) if open_sites[c]}
    stack = list(seen)
    while stack:
        r, c = stack.pop()
        if r == n - 1:
            return True
        for rr, cc in ((r + 1, c), (r - 1, c), (r, c + 1), (r, c - 1)):
            if 0 <= rr < n and 0 <= cc < n and open_sites[rr * n + cc] and (rr, cc) not in seen:
                seen.add((rr, cc))
                stack.append((rr, cc))
    return False


@pytest.mark.parametrize("n", [1, 2, 3, 4])
def test_open_counts_are_every_configurations(n):
    by_open = [0] * (n * n + 1)
    for sites in itertools.product((0, 1), repeat=n * n):
        if spans(sites, n):
            by_open[sum(sites)] += 1
    e = percolation.exact(n, p=[0.0, 0.5, 1.0])
    assert list(e.spanning) == by_open and e["cells"] == n * n and e["boundary"] == "open"
    cells = n * n
    half = sum(s * 0.5**cells for s in by_open)
    np.testing.assert_allclose(e["curve"], [0.0, half, 1.0], rtol=1e-12)
    # E[K] = sum_k P(not spanning with k open).
    mean = sum(1 - s / math.comb(cells, k) for k, s in enumerate(by_open[:-1])) / cells
    assert e["mean"] == pytest.approx(mean, rel=1e-12)


@pytest.mark.parametrize("args", [["9"], ["5", "--boundary", "periodic"], ["8", "--model", "bond"],
                                  ["9", "--lattice", "triangular"],
                                  ["4", "--model", "bond", "--boundary", "periodic"],
                                  ["5", "--lattice", "triangular", "--boundary", "periodic"]])
def test_same_as_the_command(args):
    cli = json.loads(subprocess.run([EXACT, *args, "--json", "--points", "11"], check=True,
                                    capture_output=True, text=True).stdout)
    e = percolation.exact(int(args[0]), boundary=cli["boundary"], p=np.linspace(0, 1, 11),
                          threads=3, lattice=cli["lattice"], model=cli["model"])
    assert (e.lattice, e.model, e.elements) == (cli["lattice"], cli["model"], cli["elements"])
    # From 8 x 8 the counts pass 64 bits: Python's ints keep every digit.
    assert [str(s) for s in e["spanning"]] == cli["spanning"]
    assert max(e["spanning"]) > 2**64 or cli["boundary"] == "periodic"
    assert e["mean"] == cli["mean"] and e["stddev"] == cli["stddev"]
    np.testing.assert_allclose(e["curve"], [row[1] for row in cli["curve"]], rtol=1e-12)
