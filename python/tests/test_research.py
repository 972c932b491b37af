"""The research functions against the command line's numbers and the trials they replay."""

import json
import os
import subprocess

import numpy as np
import pytest

import percolation

STATS = os.environ.get("PERCOLATION_STATS", "percolation-stats")


def stats_json(*args):
    out = subprocess.run([STATS, *args, "--json"], check=True, capture_output=True, text=True)
    return json.loads(out.stdout)


def test_order_is_the_trials_own():
    # Replayed on the console's grid, each trial's order percolates where the trial does.
    n, seed = 12, 31
    counts = percolation.threshold_trials(n, 6, seed=seed, threads=1)
    for trial, count in enumerate(counts):
        cells = percolation.order(n, seed=seed, trial=trial)
        assert cells.dtype == np.uint32 and sorted(cells) == list(range(n * n))
        grid = percolation.Percolation(n)
        for k, cell in enumerate(cells, start=1):
            grid.doOpen(int(cell) // n, int(cell) % n)
            if grid.percolates():
                break
        assert k == count, f"trial {trial}"
    assert not np.array_equal(percolation.order(n, seed, 0), percolation.order(n, seed, 1))


def test_p_lists_and_each_trials_observables():
    cli = stats_json("10", "40", "--seed", "8", "--boundary", "periodic", "--observables",
                     "--p", "0.6,0.55")
    torus = percolation.study(10, 40, seed=8, boundary="periodic", observables=True,
                              p=[0.6, 0.55], keep_trials=True)
    np.testing.assert_array_equal(torus["p"], [0.6, 0.55])
    for key in ["R_e", "R_e_error", "R_b"]:
        np.testing.assert_array_equal(torus[key], [row[key] for row in cli["curve_rows"]])
    for key in ["P", "chi_error"]:
        np.testing.assert_array_equal(torus[key], [row[key] for row in cli["observables_rows"]])
    # The means are those of each trial's own values, whose spread their errors are.
    assert torus["P_trials"].shape == (40, 2)
    np.testing.assert_allclose(torus["P_trials"].mean(axis=0), torus["P"], rtol=1e-12)
    spread = torus["chi_trials"].std(axis=0, ddof=1) / np.sqrt(40)
    np.testing.assert_allclose(spread, torus["chi_error"], rtol=1e-9)
    assert percolation.study(10, 40, seed=8, p=0.5)["R"].shape == (1,)


def test_estimate_pc_with_trials_per_size_is_the_command_lines():
    cli = stats_json("8:200,12:120,16:80", "--seed", "4", "--boundary", "periodic",
                     "--estimate-pc", "--groups", "20", "--fit-correction")["estimate_pc"]
    e = percolation.estimate_pc([8, 12, 16], [200, 120, 80], seed=4, groups=20,
                                fit_correction=True)
    assert e["p_c"] == cli["p_c"] and e["p_c_error"] == cli["error"]
    assert e["chi_square"] == cli["chi_square"] and e["degrees_of_freedom"] == 0
    assert e["correction"] == cli["correction"] and e["groups"] == 20
    assert list(e["n"]) == [8, 12, 16]
    np.testing.assert_array_equal(e["residual"], [c["residual"] for c in cli["crossings"]])
    assert e["checks"]["R_h"]["p_c"] == cli["checks"][0]["p_c"]
    # Pinson's R_b of the square torus, which Newman and Ziff round to 0.351642855.
    assert e["checks"]["R_b"]["target"] == cli["checks"][1]["target"]
    assert abs(e["checks"]["R_b"]["target"] - 0.351642855) < 2e-9
    assert e["chi_square"] is None and cli["chi_square"] is None
    assert e["warning"] == cli["warning"]


def test_estimate_pc_exponents_are_checked_as_the_command_line_checks_them():
    e = percolation.estimate_pc([8, 12, 16], 40, seed=2, exponent_nu=4 / 3, omega=1.5)
    assert e.exponent == pytest.approx(-2.25) and e.chi_square is not None
    for bad, error in [(0, ValueError), (10.5, ValueError), ("2", TypeError), (True, TypeError)]:
        with pytest.raises(error, match="omega must be" if error is ValueError else "omega"):
            percolation.estimate_pc([8, 12], 40, omega=bad)
    with pytest.raises(ValueError, match="exponent_nu must be a number above 0"):
        percolation.estimate_pc([8, 12], 40, exponent_nu=-1)


def test_cluster_sizes_are_the_command_lines():
    cli = stats_json("20", "150", "--seed", "6", "--cluster-sizes", "--p", "0.55,0.6")
    snapshots = percolation.cluster_sizes(20, 150, seed=6, p=[0.55, 0.6])
    assert [s["p"] for s in snapshots] == [0.55, 0.6]
    for ours, theirs in zip(snapshots, cli["cluster_sizes"]):
        assert list(ours["from"]) == [b["from"] for b in theirs["bins"]]
        np.testing.assert_array_equal(ours["n_s"], [b["n_s"] for b in theirs["bins"]])
        np.testing.assert_array_equal(ours["radius_of_gyration_error"],
                                      [b["radius_of_gyration_error"] for b in theirs["bins"]])
        assert ours["largest_mass"] == theirs["largest_mass"]
        assert ours["largest_radius_of_gyration"] == theirs["largest_radius_of_gyration"]
    torus = percolation.cluster_sizes(20, 50, boundary="periodic")[0]
    assert torus["p"] == 0.592746 and "radius_of_gyration" not in torus
    # The tau fits over the window asked, as --tau-range gives them.
    cli = stats_json("24", "300", "--seed", "9", "--cluster-sizes", "--tau-range", "2:63")
    ranged = percolation.cluster_sizes(24, 300, seed=9, tau_range=(2, 63))[0]
    theirs = cli["cluster_sizes"][0]
    assert ranged.tau.to_dict() == theirs["tau"] and ranged.tau.s_from == 2
    corrected = ranged.tau_corrected
    assert corrected.to_dict() == theirs["tau_corrected"] and corrected.omega == 72 / 91
    assert (corrected.value, corrected.b, corrected.b_error) == tuple(
        theirs["tau_corrected"][k] for k in ("value", "b", "b_error"))
    assert [w.to_dict() for w in ranged.tau_by_window] == theirs["tau_by_window"]
    assert ranged.tau_by_window[0].s_from == 1 and ranged.tau_by_window[-1].s_to == 63


def test_shape_and_directions_are_the_command_lines():
    cli = stats_json("--shape", "9x4", "300", "--seed", "6", "--directions", "--counts",
                     "--p", "0.5,0.6")
    grid = percolation.study(None, 300, seed=6, shape=(9, 4), directions=True, p=[0.5, 0.6])
    np.testing.assert_array_equal(grid["counts"], cli["counts"])
    np.testing.assert_array_equal(grid["counts_left_right"], cli["counts_left_right"])
    for key in ("R", "R_error", "R_lr", "R_lr_error", "R_e", "R_e_error", "R_b", "R_b_error"):
        np.testing.assert_allclose(grid[key], [row[key] for row in cli["curve_rows"]],
                                   rtol=1e-12, err_msg=key)
    # 4 high and 9 wide: easier top to bottom than across.
    assert np.all(grid["R"] > grid["R_lr"])
    # Without directions, no left-right keys; a square shape is the n x n study.
    plain = percolation.study(None, 300, seed=6, shape=(7, 7))
    assert "R_lr" not in plain
    np.testing.assert_array_equal(plain["counts"], percolation.study(7, 300, seed=6)["counts"])


@pytest.mark.parametrize("boundary", ["open", "periodic"])
def test_labels_are_the_snapshots_clusters(boundary):
    from scipy import ndimage

    n, seed, p = 24, 3, 0.55
    for trial in range(4):
        labelled = percolation.labels(n, seed, trial, p, boundary=boundary)
        open_cells = labelled >= 0
        # scipy's labelling of the same cells, joined across the edges on the torus.
        theirs, count = ndimage.label(open_cells)
        if boundary == "periodic":
            joined = list(range(count + 1))

            def root(a):
                while joined[a] != a:
                    a = joined[a]
                return a

            for a, b in [(theirs[0, :], theirs[-1, :]), (theirs[:, 0], theirs[:, -1])]:
                for x, y in zip(a, b):
                    if x and y:
                        joined[root(x)] = root(y)
            theirs = np.vectorize(root)(theirs)
        pairs = set(zip(labelled[open_cells].tolist(), theirs[open_cells].tolist()))
        assert len(pairs) == len({a for a, _ in pairs}) == len({b for _, b in pairs})
        # The first cluster met row by row is 0, the next 1, ...
        first = [labelled.flat[i] for i in range(n * n) if labelled.flat[i] >= 0]
        assert list(dict.fromkeys(first)) == list(range(labelled.max() + 1))
        # One trial's snapshot at p holds exactly these clusters.
        snapshot = percolation.cluster_sizes(n, 1, seed=seed, p=p, first_trial=trial,
                                             boundary=boundary, threads=1)[0]
        sizes = np.bincount(labelled[open_cells])
        binned = [int(((sizes >= a) & (sizes <= b)).sum())
                  for a, b in zip(snapshot.s_from, snapshot.s_to)]
        assert binned == list(snapshot.clusters)
