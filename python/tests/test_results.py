"""Results as the commands write them, seeds that can be repeated, progress and warnings."""

import json
import os
import subprocess
import warnings

import numpy as np
import pytest

import percolation

STATS = os.environ.get("PERCOLATION_STATS", "percolation-stats")
EXACT = os.environ.get("PERCOLATION_EXACT", "percolation-exact")


def command_json(program, *args):
    out = subprocess.run([program, *args, "--json"], check=True, capture_output=True, text=True)
    return json.loads(out.stdout)


def without_machine(value):
    """The document without what the machine decides: the threads and the seconds."""
    if isinstance(value, dict):
        return {k: without_machine(v) for k, v in value.items() if k not in ("threads", "seconds")}
    if isinstance(value, list):
        return [without_machine(v) for v in value]
    return value


# (the call, the same run's command line): each function's to_dict() is the command's JSON.
SAME_RUNS = [
    ("threshold_trials(12, 30, seed=5)", [STATS, "12", "30", "--seed", "5", "--counts"]),
    ("threshold_trials(7, 20, seed=5, lattice='triangular', model='bond', first_trial=9)",
     [STATS, "7", "20", "--seed", "5", "--lattice", "triangular", "--model", "bond",
      "--first-trial", "9", "--counts"]),
    ("study(12, 30, seed=5, points=7)", [STATS, "12", "30", "--seed", "5", "--points", "7"]),
    ("spanning_curve(percolation.threshold_trials(12, 30, seed=5), 12, points=7)",
     [STATS, "12", "30", "--seed", "5", "--points", "7"]),
    ("study(12, 30, seed=5, p=[0.55, 0.6], observables=True)",
     [STATS, "12", "30", "--seed", "5", "--p", "0.55,0.6", "--observables"]),
    ("study(8, 30, seed=5, boundary='periodic', points=5)",
     [STATS, "8", "30", "--seed", "5", "--boundary", "periodic", "--points", "5"]),
    ("study(None, 30, seed=5, shape=(9, 4), directions=True, points=5)",
     [STATS, "30", "--seed", "5", "--shape", "9x4", "--directions", "--points", "5"]),
    ("study(None, 30, seed=5, shape=(6, 4), directions=True, points=5, model='bond')",
     [STATS, "30", "--seed", "5", "--shape", "6x4", "--directions", "--points", "5", "--model",
      "bond"]),
    ("study(None, 30, seed=5, shape=(5, 7), points=5, lattice='triangular')",
     [STATS, "30", "--seed", "5", "--shape", "5x7", "--points", "5", "--lattice", "triangular"]),
    ("estimate_pc([8, 12, 16], 60, seed=5, groups=10)",
     [STATS, "8,12,16", "60", "--seed", "5", "--boundary", "periodic", "--estimate-pc",
      "--groups", "10"]),
    ("estimate_pc([8, 12, 16], 60, seed=5, groups=10, exponent_nu=0.8, omega=1.5)",
     [STATS, "8,12,16", "60", "--seed", "5", "--boundary", "periodic", "--estimate-pc",
      "--groups", "10", "--exponent-nu", "0.8", "--omega", "1.5"]),
    ("exact(3, p=[0.0, 0.5, 1.0])", [EXACT, "3", "--points", "3"]),
    ("exact(4, p=[0.0, 0.5, 1.0], model='bond')", [EXACT, "4", "--points", "3", "--model", "bond"]),
    ("exact(4, p=[0.0, 0.5, 1.0], lattice='triangular')",
     [EXACT, "4", "--points", "3", "--lattice", "triangular"]),
]


@pytest.mark.parametrize("call, command", SAME_RUNS, ids=[c for c, _ in SAME_RUNS])
def test_to_dict_is_the_commands_json(call, command):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", percolation.PercolationWarning)
        result = eval("percolation." + call)
    assert without_machine(result.to_dict()) == without_machine(command_json(*command))
    assert json.loads(result.to_json()) == result.to_dict()


@pytest.mark.parametrize("lattice, model", [("square", "site"), ("square", "bond"),
                                            ("triangular", "site")])
def test_cluster_snapshots_are_the_commands(lattice, model):
    result = percolation.cluster_sizes(24, 20, seed=5, p=[0.5, 0.59], lattice=lattice, model=model)
    theirs = command_json(STATS, "24", "20", "--seed", "5", "--cluster-sizes", "--p", "0.5,0.59",
                          "--lattice", lattice, "--model", model)
    assert [s.to_dict() for s in result] == theirs["cluster_sizes"]
    assert result.to_dict()["cluster_sizes"] == theirs["cluster_sizes"]
    assert (result.lattice, result.model) == (lattice, model)


def test_spanning_curves_know_their_trials():
    trials = percolation.threshold_trials(16, 20, seed=3)
    for wrong, says in [(dict(n=20), "n=20, but the trials are of n=16"),
                        (dict(n=16, lattice="triangular"), "lattice='triangular'"),
                        (dict(n=16, model="bond"), "model='bond'")]:
        with pytest.raises(ValueError, match=says):
            percolation.spanning_curve(trials, points=3, **wrong)
    assert "seed" not in percolation.spanning_curve(trials.counts, 16, points=3).to_dict()


def test_fields_keep_one_type_and_cannot_be_changed():
    result = percolation.study(8, 10, seed=1, boundary="periodic", points=3)
    assert result.R.dtype == np.float64 and result.R.size == 0 and result.R_h.shape == (3,)
    assert "R" not in result and "R_h" in result
    with pytest.raises(KeyError, match="not computed"):
        result["R"]
    with pytest.raises(AttributeError):
        result.seed = 3
    with pytest.raises(ValueError, match="read-only"):
        result.R_h[0] = 1.0
    assert result.counts.dtype == np.int32 and result.shape == (8, 8)


def test_earlier_access_still_works():
    trials = percolation.threshold_trials(8, 6, seed=2)
    assert list(trials) == list(trials.counts) and len(trials) == 6 and trials[0] == trials.counts[0]
    np.testing.assert_array_equal(np.asarray(trials), trials.counts)
    curve = percolation.spanning_curve(trials, 8, points=3)
    np.testing.assert_array_equal(np.asarray(curve), np.column_stack([curve.p, curve.R]))
    estimate_sizes = percolation.cluster_sizes(16, 4, seed=2)
    assert list(estimate_sizes[0]["from"]) == list(estimate_sizes[0].s_from)
    exact = percolation.exact(2)
    np.testing.assert_array_equal(exact["curve"], exact.R)
    assert exact["mean"] == exact.mean_threshold


def test_seeds_are_fresh_by_default_and_recorded():
    a = percolation.threshold_trials(32, 50)
    b = percolation.threshold_trials(32, 50)
    assert a.seed != b.seed and not np.array_equal(a.counts, b.counts)
    again = percolation.threshold_trials(32, 50, seed=a.seed)
    np.testing.assert_array_equal(again.counts, a.counts)
    # A SeedSequence gives the same seed each time; a Generator advances.
    first = percolation.threshold_trials(8, 3, seed=np.random.SeedSequence(7)).seed
    assert first == percolation.threshold_trials(8, 3, seed=np.random.SeedSequence(7)).seed
    rng = np.random.default_rng(7)
    drawn = [percolation.threshold_trials(8, 3, seed=rng).seed for _ in range(2)]
    assert drawn[0] != drawn[1]
    assert drawn[0] == percolation.threshold_trials(8, 3, seed=np.random.default_rng(7)).seed
    assert percolation.study(8, 3).seed != percolation.study(8, 3).seed


def test_independent_default_seeds_give_honest_error_bars():
    # Thirty calls "adding trials": their means scatter as their own errors say (the bounds
    # hold but once in 10^5). With one fixed seed they would be one run, not scattering at all.
    runs = [percolation.threshold_trials(16, 200) for _ in range(30)]
    means = np.array([r.mean_threshold for r in runs])
    errors = np.array([(r.ci95[1] - r.ci95[0]) / (2 * 1.96) for r in runs])
    ratio = means.std(ddof=1) / errors.mean()
    assert 0.5 < ratio < 1.6, ratio


def test_progress_is_called_and_can_stop_the_call(capsys):
    seen = []
    percolation.study(16, 3000, seed=1, threads=1, progress=lambda done, total: seen.append((done, total)))
    assert seen[-1] == (3000, 3000) and all(t == 3000 for _, t in seen)
    assert [d for d, _ in seen] == sorted(d for d, _ in seen)
    across = []
    percolation.estimate_pc([8, 16, 24], 100, seed=1, progress=lambda d, t: across.append((d, t)))
    assert across[-1] == (300, 300) and max(d for d, _ in across) == 300

    class Stop(Exception):
        pass

    def stop(done, total):
        raise Stop

    with pytest.raises(Stop):
        percolation.threshold_trials(512, 10**6, seed=1, threads=1, progress=stop)
    percolation.threshold_trials(16, 20, seed=1, progress=True)
    assert "threshold_trials" in capsys.readouterr().err


def test_warnings_are_the_packages():
    with pytest.warns(percolation.PercolationWarning, match="no degree of freedom"):
        percolation.estimate_pc([24, 32], 40, seed=1)
    with pytest.warns(percolation.PercolationWarning, match="below the"):
        e = percolation.estimate_pc([8, 12, 16, 20], 40, seed=1)
    assert e.warning is not None and issubclass(percolation.PercolationWarning, RuntimeWarning)
