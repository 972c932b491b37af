"""The Python module against the library's own rules and the command line's numbers."""

import contextlib
import io
import json
import os
import subprocess
import threading
import time

import numpy as np
import pytest

import percolation

STATS = os.environ.get("PERCOLATION_STATS", "percolation-stats")


def stats_json(*args):
    out = subprocess.run([STATS, *args, "--json"], check=True, capture_output=True, text=True)
    return json.loads(out.stdout)


def test_union_find_operations_and_counters():
    uf = percolation.UnionFind(6)
    assert (uf.elementCount, uf.groupCount, uf.accessCount, uf.compareCount) == (6, 6, 12, 0)
    assert uf.unify(0, 1) == 0 and uf.unify(0, 2) == 0
    assert list(uf.parents) == [0, 0, 0, 3, 4, 5]
    assert list(uf.groupSize) == [3, 0, 0, 1, 1, 1]
    assert uf.unify(1, 0) == 0  # already joined: the common root
    assert uf.isConnected(1, 2) and not uf.isConnected(1, 3)
    assert uf.countGroups() == 4 and uf.largestGroup() == 3 and uf.longestPathUF() == 1
    compressed = percolation.UnionFind(3, doCompression=True)
    compressed.unify(1, 2)
    assert compressed.doCompression and compressed.getGroup(2) == 1


def test_grid_opens_and_percolates():
    grid = percolation.Percolation(3)
    for row in range(3):
        assert not grid.percolates()
        grid.doOpen(row, 1)
    assert grid.percolates() and grid.openCount == 3 and grid.numberOfOpenSites() == 3
    assert grid.isOpen(1, 1) and grid.isFull(2, 1) and not grid.isFull(2, 0)
    assert (grid.topUF, grid.bottomUF, grid.dim) == (9, 10, 3)
    assert grid.uf.groupCount < 11  # the grid's own union-find, read live


def test_threshold_trials_are_the_command_lines():
    counts = percolation.threshold_trials(24, 60, seed=77, threads=3)
    assert isinstance(counts, np.ndarray) and counts.dtype == np.int32
    assert list(counts) == stats_json("24", "60", "--seed", "77", "--counts")["counts"]
    later = percolation.threshold_trials(24, 20, seed=77, first_trial=40, threads=1)
    assert list(later) == list(counts[40:])


def test_curves_and_observables_are_the_command_lines():
    curve = percolation.spanning_curve(percolation.threshold_trials(16, 100, seed=3), 16, 11)
    cli_open = stats_json("16", "100", "--seed", "3", "--points", "11")
    assert curve.shape == (11, 2)
    np.testing.assert_array_equal(curve[:, 1], [row["R"] for row in cli_open["curve_rows"]])

    torus = percolation.study(12, 80, seed=5, boundary="periodic", observables=True, points=9)
    cli = stats_json("12", "80", "--seed", "5", "--boundary", "periodic", "--observables",
                     "--points", "9", "--curve", "--counts")
    assert list(torus["counts"]) == cli["counts"]
    # The command's rows by name: every curve with its error, and the observables.
    for key in ["p", "R_h", "R_h_error", "R_v", "R_v_error", "R_e", "R_e_error", "R_b",
                "R_b_error"]:
        np.testing.assert_array_equal(torus[key], [row[key] for row in cli["curve_rows"]])
    for key in ["P", "P_error", "chi", "chi_error"]:
        np.testing.assert_array_equal(torus[key], [row[key] for row in cli["observables_rows"]])
    open_study = percolation.study(16, 100, seed=3, points=11)
    for key in ["p", "R", "R_error"]:
        np.testing.assert_array_equal(open_study[key], [row[key] for row in cli_open["curve_rows"]])
    np.testing.assert_array_equal(torus["counts"], np.minimum(torus["wrap_h"], torus["wrap_v"]))


# (lattice, model, boundary, n): every lattice and model, the torus of each, the honeycomb's
# even side, the cubic lattice's third wrapping direction.
LATTICES = [
    ("square", "bond", "open", 9),
    ("square", "bond", "periodic", 8),
    ("triangular", "site", "open", 9),
    ("triangular", "bond", "periodic", 7),
    ("honeycomb", "site", "open", 6),
    ("honeycomb", "site", "periodic", 8),
    ("honeycomb", "bond", "open", 7),
    ("cubic", "site", "periodic", 5),
    ("cubic", "bond", "open", 4),
    ("cubic", "bond", "periodic", 6),
]


@pytest.mark.parametrize("lattice, model, boundary, n", LATTICES)
def test_every_lattice_and_model_is_the_command_lines(lattice, model, boundary, n):
    args = [str(n), "60", "--seed", "11", "--lattice", lattice, "--model", model,
            "--boundary", boundary, "--points", "9", "--curve", "--counts", "--observables"]
    cli = stats_json(*args)
    assert (cli["lattice"], cli["model"]) == (lattice, model)
    result = percolation.study(n, 60, seed=11, boundary=boundary, observables=True, points=9,
                               lattice=lattice, model=model, threads=2)
    assert list(result["counts"]) == cli["counts"]
    rows = np.array(cli["curve"])
    columns = ["p", "R_h", "R_v", "R_e", "R_b"] if boundary == "periodic" else ["p", "R"]
    for column, key in enumerate(columns):
        np.testing.assert_array_equal(result[key], rows[:, column])
    observables = np.array(cli["observables"])
    for column, key in enumerate(["p", "P", "P_error", "chi", "chi_error"]):
        if key != "p":
            np.testing.assert_array_equal(result[key], observables[:, column])
    if boundary == "periodic":
        wraps = [result["wrap_h"], result["wrap_v"]]
        if lattice == "cubic":
            wraps.append(result["wrap_z"])
        np.testing.assert_array_equal(result["counts"], np.minimum.reduce(wraps))
        assert ("wrap_z" in result) == (lattice == "cubic")
        cli = stats_json(str(n), "60", "--seed", "11", "--lattice", lattice, "--model", model,
                         "--points", "9", "--curve", "--counts")
        rows = np.array(cli["curve"])
    trials = percolation.threshold_trials(n, 60, seed=11, lattice=lattice, model=model)
    assert list(trials) == cli["counts"]
    curve = percolation.spanning_curve(trials, n, 9, lattice=lattice, model=model)
    np.testing.assert_array_equal(curve, rows)


def test_long_calls_release_the_gil():
    ticks = 0
    stop = threading.Event()

    def tick():
        nonlocal ticks
        while not stop.is_set():
            ticks += 1
            time.sleep(0.001)

    ticker = threading.Thread(target=tick)
    ticker.start()
    start = time.monotonic()
    percolation.threshold_trials(256, 400, threads=1)
    elapsed = time.monotonic() - start
    stop.set()
    ticker.join()
    # The other thread ran all along: about a tick a millisecond, not none.
    assert ticks > 0.2 * elapsed * 1000


def test_output_goes_to_sys_stdout():
    grid = percolation.Percolation(2, debug=True)
    captured = io.StringIO()
    with contextlib.redirect_stdout(captured):
        grid.doOpen(1, 0)
        grid.printGrid()
        grid.uf.printStats(detail=False)
    text = captured.getvalue()
    assert "doOpen() openning  row, col = 1, 0" in text
    assert text.count("printGrid():2(o means open)") == 1
    assert "1 | o    |\n" in text
    assert "printStats(): elements = 6" in text
    # The trace of construction, made before the redirection, went to the stdout of its time.
    assert "Pecolation Constructor" not in text


def test_numpy_integers_are_taken_as_ints():
    uf = percolation.UnionFind(np.int16(4))
    assert uf.unify(np.int64(1), np.uint8(3)) == 1 and uf.getGroup(np.int32(3)) == 1
    counts = percolation.threshold_trials(np.int64(8), np.uint16(5), seed=np.uint64(2**64 - 1))
    assert list(counts) == list(percolation.threshold_trials(8, 5, seed=2**64 - 1))
    assert percolation.spanning_curve(counts.astype(np.uint16), 8, np.int8(3)).shape == (3, 2)
