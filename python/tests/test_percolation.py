"""The Python module against the library's own rules and the command line's numbers."""

import contextlib
import io
import pickle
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
    assert isinstance(counts, percolation.results.ThresholdTrials)
    assert counts.counts.dtype == np.int32 and counts.seed == 77
    assert list(counts) == stats_json("24", "60", "--seed", "77", "--counts")["counts"]
    later = percolation.threshold_trials(24, 20, seed=77, first_trial=40, threads=1)
    assert list(later) == list(counts[40:])


def test_curves_and_observables_are_the_command_lines():
    curve = percolation.spanning_curve(percolation.threshold_trials(16, 100, seed=3), 16, points=11)
    cli_open = stats_json("16", "100", "--seed", "3", "--points", "11")
    assert np.asarray(curve).shape == (11, 2)
    for key in ["p", "R", "R_error"]:
        np.testing.assert_array_equal(getattr(curve, key), [row[key] for row in cli_open["curve_rows"]])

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
    curve = percolation.spanning_curve(trials, n, points=9, lattice=lattice, model=model)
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
    curve = percolation.spanning_curve(counts.counts.astype(np.uint16), 8, points=np.int8(3))
    assert curve.R.shape == (3,)


def test_pep8_names_are_the_consoles():
    # The same operations under both names give the same answers and the same counters.
    a, b = percolation.UnionFind(6, do_compression=True), percolation.UnionFind(6, doCompression=True)
    for x, y in [(0, 1), (2, 3), (1, 3), (4, 5)]:
        a.unify(x, y)
        b.unify(x, y)
    assert a.get_group(3) == b.getGroup(3) and a.is_connected(0, 2) == b.isConnected(0, 2)
    assert (a.compare_count, a.group_count, a.largest_group()) == (
        b.compareCount, b.groupCount, b.largestGroup())
    assert a.do_compression and b.doCompression
    grid = percolation.Percolation(3)
    grid.do_open(0, 1)
    grid.doOpen(1, 1)
    assert grid.is_open(1, 1) and grid.isFull(1, 1) and grid.open_count == grid.openCount == 2


def test_repr_shows_size_and_state_and_counts_nothing():
    uf = percolation.UnionFind(5)
    uf.unify(0, 1)
    before = uf.compare_count
    assert repr(uf) == f"<UnionFind of 5 elements in 4 groups, compression off, compareCount={before}>"
    grid = percolation.Percolation(2)
    assert repr(grid) == "<Percolation 2 x 2, 0 of 4 cells open, does not percolate, compression off>"
    grid.do_open(0, 0)
    grid.do_open(1, 0)
    counted = grid.uf.compare_count
    assert "2 of 4 cells open, percolates" in repr(grid)
    assert grid.uf.compare_count == counted and uf.compare_count == before


@pytest.mark.parametrize("protocol", range(pickle.HIGHEST_PROTOCOL + 1))
def test_pickles_keep_state_and_counters(protocol):
    rng = np.random.default_rng(3)
    grid = percolation.Percolation(6, do_compression=True)
    for r, c in rng.integers(0, 6, size=(14, 2)):
        grid.do_open(int(r), int(c))
    copy = pickle.loads(pickle.dumps(grid, protocol=protocol))
    assert repr(copy) == repr(grid)
    np.testing.assert_array_equal(copy.open_mask(), grid.open_mask())
    np.testing.assert_array_equal(copy.uf.parents, grid.uf.parents)
    assert copy.uf.compare_count == grid.uf.compare_count
    # Both go on alike: the same openings give the same forest and counters.
    for r, c in rng.integers(0, 6, size=(10, 2)):
        grid.do_open(int(r), int(c))
        copy.do_open(int(r), int(c))
    np.testing.assert_array_equal(copy.uf.parents, grid.uf.parents)
    assert (copy.uf.compare_count, copy.percolates()) == (grid.uf.compare_count, grid.percolates())
    np.testing.assert_array_equal(copy.full_mask(), grid.full_mask())
    uf = pickle.loads(pickle.dumps(grid.uf, protocol=protocol))
    assert (uf.element_count, uf.group_count, uf.access_count) == (
        grid.uf.element_count, grid.uf.group_count, grid.uf.access_count)


def test_damaged_pickles_are_refused():
    ints = lambda values: np.array(values, dtype=np.int32).tobytes()  # noqa: E731
    for state, says in [
        ((3, False, False, ints([7, 7, 7]), ints([0, 0, 0]), 3, 0, 0), "out of range"),
        ((2, False, False, ints([1, 0]), ints([1, 1]), 2, 0, 0), "form a cycle"),
        ((3, False, False, ints([0, 1]), ints([1, 1, 1]), 3, 0, 0), "do not match its size"),
        ((3, False), "not a pickled UnionFind"),
    ]:
        with pytest.raises(ValueError, match=says):
            percolation._pickling.union_find(state)
    good = percolation.UnionFind(4).__reduce__()[1][0]
    with pytest.raises(ValueError, match="does not match its grid"):
        percolation._pickling.percolation((2, False, np.zeros((2, 2), bool), good))


@pytest.mark.parametrize("n, opened", [(1, 1), (5, 12), (16, 150)])
def test_masks_are_is_open_and_is_full(n, opened):
    grid = percolation.Percolation(n)
    rng = np.random.default_rng(n)
    for cell in rng.permutation(n * n)[:opened]:
        grid.do_open(int(cell) // n, int(cell) % n)
    counted = grid.uf.compare_count
    open_cells, full = grid.open_mask(), grid.full_mask()
    assert open_cells.dtype == np.bool_ and open_cells.shape == (n, n)
    assert grid.uf.compare_count == counted  # the masks count no work
    for r in range(n):
        for c in range(n):
            assert open_cells[r, c] == grid.is_open(r, c) and full[r, c] == grid.is_full(r, c)
