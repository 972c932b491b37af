"""Bad arguments raise the exception a Python user expects, before anything is allocated.

Each function's table runs in a child process, so that a crash fails its test rather than
ending the run, and the child reports how much its memory grew over the whole table.
"""

import json
import os
import re
import subprocess
import sys
import textwrap

import pytest

STATS = os.environ.get("PERCOLATION_STATS", "percolation-stats")

# (call, exception, text the message must hold). `uf` is a UnionFind(3), `grid` a
# Percolation(3); values a wrapping conversion would turn into accepted ones are among them.
TABLES = {
    "UnionFind": [
        ("UnionFind(-1)", "ValueError", "n must be a whole number from 0 to 2147483647, not -1"),
        ("UnionFind(2**31)", "ValueError", "not 2147483648"),
        ("UnionFind(3.0)", "TypeError", "n must be an int, not float"),
        ("UnionFind('3')", "TypeError", "n must be an int, not str"),
        ("UnionFind(3, debug=1)", "TypeError", "debug must be True or False, not int"),
        ("UnionFind(3, do_compression=None)", "TypeError", "do_compression must be True or False"),
        ("UnionFind(3, doCompression=1)", "TypeError", "doCompression must be True or False"),
        ("UnionFind(3, do_compression=True, doCompression=False)", "ValueError", "disagree"),
        ("UnionFind(3, compression=True)", "TypeError", "incompatible constructor arguments"),
        ("uf.is_connected(0, 99)", "IndexError", "is_connected(): b = 99 is out of range 0 to 2"),
        ("pickle.loads(pickle.dumps(uf)).get_group(3)", "IndexError", "get_group(): a = 3 is out of range 0 to 2"),
        ("uf.getGroup(10**6)", "IndexError", "getGroup(): a = 1000000 is out of range 0 to 2"),
        ("uf.getGroup(-1)", "IndexError", "getGroup(): a = -1 is out of range 0 to 2"),
        ("uf.getGroup(2**64)", "IndexError", "a = 18446744073709551616 is out of range"),
        ("uf.getGroup(2**1000)", "IndexError", "a = an int of 1001 bits is out of range"),
        ("uf.getGroup(1.0)", "TypeError", "a must be an int, not float"),
        ("uf.getGroup(True)", "TypeError", "a must be an int, not bool"),
        ("uf.pathLengthUF(9)", "IndexError", "pathLengthUF(): a = 9 is out of range 0 to 2"),
        ("uf.compress(9, 0)", "IndexError", "compress(): a = 9 is out of range 0 to 2"),
        ("uf.compress(0, 9)", "IndexError", "compress(): rootA = 9 is out of range 0 to 2"),
        ("uf.compress(0, 1)", "ValueError", "rootA must be the root of a's group, 0, not 1"),
        ("uf.isConnected(0, 99)", "IndexError", "isConnected(): b = 99 is out of range 0 to 2"),
        ("uf.isConnected(-2**63 - 1, 0)", "IndexError", "isConnected(): a = -9223372036854775809"),
        ("uf.unify(0, 7)", "IndexError", "unify(): b = 7 is out of range 0 to 2"),
        ("uf.unify(-1, 0)", "IndexError", "unify(): a = -1 is out of range 0 to 2"),
        ("UnionFind(0).getGroup(0)", "IndexError", "a = 0 is out of range: there are no elements"),
        ("uf.printStats(detail='yes')", "TypeError", "detail must be True or False, not str"),
    ],
    "Percolation": [
        ("Percolation(-1)", "ValueError", "n must be a whole number from 0 to 46340, not -1"),
        ("Percolation(46341)", "ValueError", "not 46341"),
        ("Percolation(2**32 + 3)", "ValueError", "not 4294967299"),
        ("Percolation(None)", "TypeError", "n must be an int, not NoneType"),
        ("grid.doOpen(3, 0)", "IndexError", "doOpen(): row = 3 is out of range 0 to 2"),
        ("grid.doOpen(0, -1)", "IndexError", "doOpen(): col = -1 is out of range 0 to 2"),
        ("grid.isFull(5, 0)", "IndexError", "isFull(): row = 5 is out of range 0 to 2"),
        ("grid.isOpen(0, 2**40)", "IndexError", "isOpen(): col = 1099511627776 is out of range"),
        ("grid.convertRowCol(3, 0)", "IndexError", "convertRowCol(): r = 3 is out of range 0 to 2"),
        ("grid.doOpen(0.5, 0)", "TypeError", "row must be an int, not float"),
        ("Percolation(0).isOpen(0, 0)", "IndexError", "there are no elements"),
    ],
    "threshold_trials": [
        ("threshold_trials(0, 10)", "ValueError", "n must be a whole number from 1 to 46340, not 0"),
        ("threshold_trials(-10, 10)", "ValueError", "not -10"),
        ("threshold_trials(46341, 10)", "ValueError", "not 46341"),
        ("threshold_trials(10, 0)", "ValueError", "trials must be a whole number from 1 to 100000000"),
        ("threshold_trials(10, 10**9)", "ValueError", "not 1000000000"),
        ("threshold_trials(10, 5, threads=-1)", "ValueError", "threads must be a whole number from 1 to 4096, not -1"),
        ("threshold_trials(10, 5, threads=0)", "ValueError", "not 0"),
        ("threshold_trials(10, 5, threads=10**6)", "ValueError", "not 1000000"),
        ("threshold_trials(10, 5, threads=2**32 + 1)", "ValueError", "not 4294967297"),
        ("threshold_trials(10, 5, seed=-1)", "ValueError", "seed must be a whole number from 0 to 18446744073709551615, not -1"),
        ("threshold_trials(10, 5, seed=2**64)", "ValueError", "not 18446744073709551616"),
        ("threshold_trials(10, 5, first_trial=2**64 - 1)", "ValueError", "first_trial must be a whole number from 0 to 18446744073609551615"),
        ("threshold_trials(10, 5, first_trial=-1)", "ValueError", "not -1"),
        ("threshold_trials(10.0, 5)", "TypeError", "n must be an int, not float"),
        ("threshold_trials(10, '5')", "TypeError", "trials must be an int, not str"),
        ("threshold_trials(10, 5, seed=1.5)", "TypeError", "seed must be an int, not float"),
        ("threshold_trials(10, 5, threads='all')", "TypeError", "threads must be an int, not str"),
        # More than the child's address space holds once, refused before any is had.
        ("threshold_trials(46340, 10**4, threads=4096)", "MemoryError",
         "a 46340 x 46340 grid needs"),
        ("threshold_trials(10, 5, lattice='hexagonal')", "ValueError", "lattice must be 'square', 'triangular', 'honeycomb' or 'cubic', not 'hexagonal'"),
        ("threshold_trials(10, 5, lattice='Square')", "ValueError", "not 'Square'"),
        ("threshold_trials(10, 5, lattice=None)", "TypeError", "lattice must be a str"),
        ("threshold_trials(10, 5, model='sites')", "ValueError", "model must be 'site' or 'bond', not 'sites'"),
        ("threshold_trials(10, 5, model=1)", "TypeError", "model must be a str, 'site' or 'bond', not int"),
        # Each lattice's own sides, from the command line's table.
        ("threshold_trials(1291, 5, lattice='cubic')", "ValueError", "n on the cubic lattice (site) must be a whole number from 1 to 1290, not 1291"),
        ("threshold_trials(895, 5, lattice='cubic', model='bond')", "ValueError", "n on the cubic lattice (bond) must be a whole number from 2 to 894, not 895"),
        ("threshold_trials(26755, 5, lattice='triangular', model='bond')", "ValueError", "from 2 to 26754, not 26755"),
        ("threshold_trials(46340, 10**4, lattice='cubic', threads=4096)", "ValueError", "not 46340"),
        ("threshold_trials(7, 5, lattice='honeycomb')", "returned", ""),
    ],
    "spanning_curve": [
        ("spanning_curve([50], 10, points=1)", "ValueError", "points must be a whole number from 2 to 1000000, not 1"),
        ("spanning_curve([50], 10, points=10**9)", "ValueError", "not 1000000000"),
        ("spanning_curve([50], 10, points=-3)", "ValueError", "not -3"),
        ("spanning_curve([50], 10, points=2**64 + 2)", "ValueError", "not 18446744073709551618"),
        ("spanning_curve([500], 10)", "ValueError", "each count must be a whole number from 10 to 100 (the open cells of a 10 x 10 grid), not 500"),
        ("spanning_curve([9], 10)", "ValueError", "not 9"),
        ("spanning_curve([300], 10, lattice='triangular', model='bond')", "ValueError", "each count must be a whole number from 9 to 261 (the open bonds of the triangular lattice of side 10), not 300"),
        ("spanning_curve([900], 10, lattice='cubic')", "returned", ""),
        ("spanning_curve([1001], 10, lattice='cubic')", "ValueError", "from 10 to 1000 (the open sites of the cubic lattice of side 10)"),
        ("spanning_curve([5], 10, model='edge')", "ValueError", "model must be 'site' or 'bond', not 'edge'"),
        ("spanning_curve([5], 1, model='bond')", "ValueError", "n on the square lattice (bond) must be"),
        ("spanning_curve([-5], 10)", "ValueError", "not -5"),
        ("spanning_curve([50, 0], 10)", "ValueError", "not 0"),
        ("spanning_curve(numpy.array([50, 2**63], dtype='uint64'), 10)", "ValueError", "not 9223372036854775808"),
        ("spanning_curve([], 10)", "ValueError", "the number of counts must be a whole number from 1 to 100000000, not 0"),
        ("spanning_curve([[50]], 10)", "ValueError", "counts must be one-dimensional, not of shape (1, 1)"),
        ("spanning_curve([50.0], 10)", "TypeError", "counts must be ints, not float64"),
        ("spanning_curve(['a'], 10)", "TypeError", "counts must be ints"),
        ("spanning_curve([2**70], 10)", "TypeError", "counts must be ints, not object"),
        ("spanning_curve([5], 0)", "ValueError", "n must be a whole number from 1 to 46340, not 0"),
        ("spanning_curve([5], -10)", "ValueError", "not -10"),
        ("spanning_curve(5, 10)", "TypeError", "counts must be a sequence of ints, not int"),
        ("spanning_curve(None, 10)", "TypeError", "counts must be a sequence of ints, not NoneType"),
        ("spanning_curve([50], 10, points='3')", "TypeError", "points must be an int, not str"),
        ("spanning_curve([50], 10, p=[0.5], points=11)", "ValueError", "p= and points= do not go together"),
        ("spanning_curve([50], 10, 11)", "TypeError", "takes 2 positional arguments but 3 were given"),
        ("spanning_curve(numpy.ma.array([50, 60], mask=[0, 1]), 10)", "TypeError", "counts must not be a masked array"),
    ],
    "study": [
        ("study(0, 10)", "ValueError", "n must be a whole number from 1 to 46340, not 0"),
        ("study(8, 0)", "ValueError", "trials must be a whole number from 1 to 100000000, not 0"),
        ("study(8, 10, threads=-1)", "ValueError", "threads must be a whole number from 1 to 4096"),
        ("study(8, 10, seed=2**64)", "ValueError", "seed must be a whole number"),
        ("study(8, 10, first_trial=2**64 - 1)", "ValueError", "first_trial must be a whole number"),
        ("study(8, 10, boundary='spherical')", "ValueError", "boundary must be 'open' or 'periodic', not 'spherical'"),
        ("study(8, 10, boundary=None)", "TypeError", "boundary must be a str"),
        ("study(8, 10, lattice='kagome')", "ValueError",
         "lattice must be 'square', 'triangular', 'honeycomb' or 'cubic', not 'kagome'"),
        ("study(8, 10, lattice=3)", "TypeError", "lattice must be a str, 'square', 'triangular', 'honeycomb' or 'cubic', not int"),
        ("study(8, 10, model='sites')", "ValueError", "model must be 'site' or 'bond', not 'sites'"),
        ("threshold_trials(8, 10, model=None)", "TypeError", "model must be a str"),
        ("threshold_trials(1, 10, model='bond')", "ValueError", "from 2 to 32767, not 1"),
        ("study(8, 10, observables=1)", "TypeError", "observables must be True or False, not int"),
        ("study(8, 10, points=1)", "ValueError", "points must be a whole number from 2 to 1000000, not 1"),
        ("study(8, 10, observables=True, points=10**9)", "ValueError", "not 1000000000"),
        ("study(8, 10, boundary='periodic', points=-3)", "ValueError", "not -3"),
        ("study(4096, 10, observables=True, points=10**6)", "MemoryError",
         "study(observables=True, points=1000000) on a 4096 x 4096 grid needs"),
        ("study(1024, 10, lattice='cubic', observables=True, points=10**6)", "MemoryError",
         "on a 1024 x 1024 x 1024 grid needs"),
        ("study(None, 10, shape=(46340, 40000), threads=4000)", "MemoryError",
         "a 46340 x 40000 grid needs"),
        ("study(7, 10, lattice='honeycomb', boundary='periodic')", "ValueError",
         "n on the honeycomb torus (lattice='honeycomb', boundary='periodic') must be even: the brick wall's rows alternate, not 7"),
        ("study(7, 10, lattice='honeycomb', model='bond', boundary='periodic')", "ValueError", "must be even"),
        ("study(8, 10, lattice='honeycomb', boundary='periodic')", "returned", ""),
        ("study(8, 10, lattice='cubic', boundary='spherical')", "ValueError", "boundary must be 'open' or 'periodic'"),
        ("study(1291, 10, lattice='cubic', boundary='periodic')", "ValueError", "not 1291"),
        ("study(8, 10, p=1.5)", "ValueError", "p must be 1 to 1000000 numbers, each from 0 to 1, not 1.5"),
        ("study(8, 10, p=[0.5, -0.1])", "ValueError", "not -0.1"),
        ("study(8, 10, p=[0.5], points=11)", "ValueError", "p= and points= do not go together"),
        ("study(8, 10, p=[0.5], points=101)", "ValueError", "p= and points= do not go together"),
        ("study(8, 10, points='11')", "TypeError", "points must be an int, not str"),
        ("study(8, 10, p=[])", "ValueError", "p must be 1 to 1000000 numbers, each from 0 to 1, not a list of 0"),
        ("study(8, 10, p='0.5')", "TypeError", "p must be a float or a sequence of floats, not str"),
        ("study(8, 10, p=[0.5, None])", "TypeError", "not NoneType"),
        ("study(8, 10, p=float('nan'))", "ValueError", "not nan"),
        ("study(8, 10, keep_trials=True)", "ValueError", "keep_trials=True keeps the observables"),
        ("study(8, 10, keep_trials=1)", "TypeError", "keep_trials must be True or False"),
        # Python's own forms: keyword-only options, keyword typos, arrays of the wrong shape.
        ("study(8, 10, 5)", "TypeError", "takes 2 positional arguments but 3 were given"),
        ("study(8, 10, sed=3)", "TypeError", "unexpected keyword argument 'sed'; did you mean 'seed'?"),
        ("threshold_trials(8, 10, treads=2)", "TypeError", "did you mean 'threads'?"),
        ("study(8, 10, zzz=2)", "TypeError", "unexpected keyword argument 'zzz'"),
        ("study(8, 10, p=[[0.1, 0.2], [0.3, 0.4]])", "ValueError", "one-dimensional sequence of floats, not an array of shape (2, 2)"),
        ("study(8, 10, p=numpy.ma.array([0.1, 0.2], mask=[0, 1]))", "TypeError", "p must not be a masked array: its mask would be ignored"),
        ("threshold_trials(numpy.array([16]), 10)", "TypeError", "n must be an int, not an array of shape (1,) (for one value, pass a[0])"),
        ("threshold_trials(8, 10, seed=numpy.random.RandomState(1))", "TypeError", "seed must be an int, not RandomState"),
        ("threshold_trials(8, 10, progress='yes')", "TypeError", "progress must be True, False, None or a callable"),
        ("threshold_trials(8, 10, seed=numpy.random.default_rng(1))", "returned", ""),
        ("threshold_trials(8, 10, seed=numpy.random.SeedSequence(1))", "returned", ""),
        # shape= and directions=, as --shape and --directions take them.
        ("study(None, 10, shape=(0, 5))", "ValueError",
         "shape must be (width, height), each a whole number from 1 to 46340, with at most 2147395600 sites in all, not (0, 5)"),
        ("study(None, 10, shape=(5, -5))", "ValueError", "not (5, -5)"),
        ("study(None, 10, shape=(46341, 2))", "ValueError", "not (46341, 2)"),
        ("study(None, 10, shape=(46340, 46341))", "ValueError", "not (46340, 46341)"),
        ("study(None, 10, shape=(2**64 + 5, 5))", "ValueError", "not (18446744073709551621, 5)"),
        ("study(None, 10, shape=(2**1000, 5))", "ValueError", "not (an int of 1001 bits, 5)"),
        ("study(None, 10, shape=(5, 5, 5))", "ValueError", "shape must be (width, height), each a whole number from 1 to 46340, with at most 2147395600 sites in all, not 3 values"),
        ("study(None, 10, shape=(5,))", "ValueError", "not 1 values"),
        ("study(None, 10, shape='5x5')", "TypeError", "shape must be a (width, height) pair of ints, not str"),
        ("study(None, 10, shape=5)", "TypeError", "shape must be a (width, height) pair of ints, not int"),
        ("study(None, 10, shape=(5.0, 5))", "TypeError", "shape's width must be an int, not float"),
        ("study(None, 10, shape=(5, True))", "TypeError", "shape's height must be an int, not bool"),
        ("study(8, 10, shape=(5, 5))", "ValueError", "shape= gives the grid in place of n: n must be None with it"),
        ("study(None, 10)", "TypeError", "n must be an int, not NoneType"),
        ("study(None, 10, shape=(5, 5), boundary='periodic')", "ValueError", "shape= is for open boundaries, not boundary='periodic'"),
        ("study(None, 10, shape=(5, 5), lattice='cubic')", "ValueError",
         "with shape=, lattice= and model= must be square site, square bond or triangular site, not cubic site"),
        ("study(None, 10, shape=(1, 5), model='bond')", "ValueError",
         "shape= on the square lattice (bond) must be (width, height), each a whole number from 2 to 46340, with at most 1073741823 sites in all, not (1, 5)"),
        ("study(8, 10, directions=True, lattice='honeycomb')", "ValueError",
         "with directions=True, lattice= and model= must be square site, square bond or triangular site"),
        ("study(8, 10, directions=True, boundary='periodic')", "ValueError", "directions=True is for open boundaries"),
        ("study(8, 10, directions=1)", "TypeError", "directions must be True or False, not int"),
        ("study(None, 10**4, shape=(46340, 46340), threads=4096)", "MemoryError",
         "a 46340 x 46340 grid needs"),
        ("study(None, 10, shape=(7, 3), directions=True, observables=True)", "returned", ""),
    ],
    "research": [
        ("order(0, 1)", "ValueError", "n must be a whole number from 1 to 46340, not 0"),
        ("order(8, 1, trial=-1)", "ValueError", "trial must be a whole number from 0 to"),
        ("order(8, seed=2**64)", "ValueError", "seed must be a whole number"),
        ("order(8, 1, trial=1.5)", "TypeError", "trial must be an int, not float"),
        ("order(8)", "TypeError", "missing 1 required positional argument: 'seed'"),
        ("labels(8, 1, 0, [0.5, 0.6])", "ValueError", "p must be one value for labels(), not 2"),
        ("labels(8, 1, 0, 1.5)", "ValueError", "not 1.5"),
        ("labels(0, 1, 0, 0.5)", "ValueError", "n must be a whole number from 1 to 46340, not 0"),
        ("labels(8, 1, 0, 0.5, boundary='spherical')", "ValueError", "boundary must be 'open' or 'periodic'"),
        ("estimate_pc([8], 10)", "ValueError", "sizes must hold two or more different sizes"),
        ("estimate_pc([8, 16], 10, fit_correction=True)", "ValueError", "three or more"),
        # The same trials twice, as if independent: refused as the command line's N is.
        ("estimate_pc([8, 16, 8], 10)", "ValueError", "sizes may list each size once (the seed gives a size the same trials each time), not 8 twice"),
        ("estimate_pc(numpy.array([16, 16, 8, 32]), 10, fit_correction=True)", "ValueError", "not 16 twice"),
        ("estimate_pc([8, 16], '10')", "TypeError", "trials must be an int or a sequence of ints, one a size, not str"),
        ("estimate_pc([8, 16], [10])", "ValueError", "trials must list one count a size (2), not 1"),
        ("estimate_pc([8, 0], 10)", "ValueError", "sizes must be a whole number from 1 to 46340"),
        ("estimate_pc(8, 10)", "TypeError", "sizes must be a sequence of ints, not int"),
        ("estimate_pc([8, 16], 10, groups=1)", "ValueError", "groups must be a whole number from 2 to 10000, not 1"),
        ("estimate_pc([8, 16], [10, 0])", "ValueError", "trials must be a whole number from 1"),
        ("estimate_pc([8, 16], [10, 1])", "ValueError", "trials must be 2 or more of each size, for the jackknife over groups of them, not 1 of n = 16"),
        ("estimate_pc([8, 16], 1)", "ValueError", "not 1 of n = 8"),
        ("estimate_pc(list(range(1, 18)), 10)", "ValueError", "sizes must list 1 to 16 values, not 17"),
        ("cluster_sizes(8, 10, p=2)", "ValueError", "each from 0 to 1, not 2.0"),
        ("cluster_sizes(8, 10, boundary='torus')", "ValueError", "boundary must be 'open' or 'periodic'"),
        ("cluster_sizes(8, 0)", "ValueError", "trials must be a whole number from 1"),
        ("cluster_sizes(8, 10, tau_range=(300, 256))", "ValueError", "tau_range must be (from, to), whole numbers with 1 <= from < to <= 2147395600, not (300, 256)"),
        ("cluster_sizes(8, 10, tau_range=(0, 16))", "ValueError", "not (0, 16)"),
        ("cluster_sizes(8, 10, tau_range=(16,))", "ValueError", "tau_range must be (from, to), whole numbers with 1 <= from < to <= 2147395600, not 1 values"),
        ("cluster_sizes(8, 10, tau_range='16:64')", "TypeError", "tau_range must be a (from, to) pair of ints, not str"),
        ("cluster_sizes(8, 10, tau_range=(16, 64.0))", "TypeError", "tau_range's to must be an int, not float"),
        ("cluster_sizes(8, 10, lattice='cubic')", "ValueError",
         "lattice= and model= must be square site, square bond or triangular site, not cubic site"),
        ("cluster_sizes(1, 10, model='bond')", "ValueError",
         "n on the square lattice (bond) must be a whole number from 2"),
        # Each chunk of trials keeps every p's sums: 700 GiB here, refused before any is had.
        ("cluster_sizes(16, 5000, p=numpy.linspace(0, 1, 100001))", "MemoryError", "cluster_sizes() at 100001 p needs"),
        ("exact(0)", "ValueError", "n must be a whole number from 1 to 16, not 0"),
        ("exact(17)", "ValueError", "n must be a whole number from 1 to 16, not 17"),
        ("exact(13, boundary='periodic')", "ValueError", "from 1 to 12, not 13"),
        ("exact(1, model='bond')", "ValueError", "n must be a whole number from 2 to 12, not 1"),
        ("exact(14, lattice='triangular')", "ValueError", "from 1 to 13, not 14"),
        ("exact(4, lattice='honeycomb')", "ValueError",
         "lattice= and model= must be square site, square bond or triangular site, not honeycomb site"),
        ("exact(7, model='bond', boundary='periodic')", "ValueError",
         "n must be a whole number from 2 to 6, not 7"),
        ("exact(4, model='edge')", "ValueError", "model must be"),
        ("exact(2**64)", "ValueError", "not 18446744073709551616"),
        ("exact(4.0)", "TypeError", "n must be an int, not float"),
        ("exact(4, boundary='plane')", "ValueError", "boundary must be 'open' or 'periodic'"),
        ("exact(4, p=[0.5, -0.1])", "ValueError", "each from 0 to 1, not -0.1"),
        ("exact(4, p='0.5')", "TypeError", "p must be"),
        ("exact(4, threads=0)", "ValueError", "threads must be a whole number from 1 to 4096, not 0"),
        ("exact(4, threads=2.0)", "TypeError", "threads must be an int"),
        ("exact(numpy.bool_(True))", "TypeError", "n must be an int, not bool"),
        ("exact(4, threads=numpy.bool_(True))", "TypeError", "threads must be an int, not bool"),
    ],
}

CHILD = textwrap.dedent(
    """
    import json, resource, sys
    import numpy
    import pickle
    from percolation import *
    uf = UnionFind(3)
    grid = Percolation(3)
    before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    results = []
    for call, _, _ in json.loads(sys.argv[1]):
        print(call, file=sys.stderr, flush=True)  # the last one named is the one that crashed
        try:
            eval(call)
            results.append(["returned", ""])
        except Exception as e:
            results.append([type(e).__name__, str(e)])
    grown = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before
    print(json.dumps({"results": results, "grown_kib": grown}))
    """
)


# The children's address space, so that what memory refuses does not depend on the machine's.
CHILD_ADDRESS_SPACE = 4 << 30


def address_space(limit):
    import resource

    return lambda: resource.setrlimit(resource.RLIMIT_AS, (limit, limit))


@pytest.mark.parametrize("function", TABLES)
def test_bad_arguments_raise_before_anything_is_allocated(function):
    table = TABLES[function]
    child = subprocess.run(
        [sys.executable, "-c", CHILD, json.dumps(table)],
        capture_output=True,
        text=True,
        timeout=60,
        preexec_fn=address_space(CHILD_ADDRESS_SPACE),
    )
    last = child.stderr.strip().splitlines()[-1:] or ["(none)"]
    assert child.returncode == 0, f"the child died ({child.returncode}) at {last[0]}"
    report = json.loads(child.stdout)
    for (call, kind, text), (raised, message) in zip(table, report["results"]):
        assert (raised, text in message) == (kind, True), f"{call}: {raised}: {message}"
    # Several calls would need gigabytes if their checks came after an allocation.
    assert report["grown_kib"] < 64 * 1024


@pytest.mark.parametrize("lattice", ["square", "triangular", "honeycomb", "cubic"])
@pytest.mark.parametrize("model", ["site", "bond"])
def test_the_sides_are_the_command_lines(lattice, model):
    import percolation

    # The command names the range it takes when refusing the largest grid's side (when it takes
    # that side, it refuses 0 with the same range); no trial is run, as none are asked for.
    for side in ("46340", "0"):
        refused = subprocess.run([STATS, side, "0", "--lattice", lattice, "--model", model],
                                 capture_output=True, text=True)
        found = re.search(r"N (?:on the .*)?must be a whole number from (\d+) to (\d+)",
                          refused.stderr)
        if found:
            break
    low, high = map(int, found.groups())
    for n in (low - 1, high + 1):
        with pytest.raises(ValueError, match=f"from {low} to {high}, not {n}$"):
            percolation.threshold_trials(n, 5, lattice=lattice, model=model)
    assert len(percolation.threshold_trials(low, 2, lattice=lattice, model=model)) == 2


def test_unify_out_of_range_prints_nothing_and_changes_nothing(capfd):
    import percolation

    uf = percolation.UnionFind(3)
    with pytest.raises(IndexError):
        uf.unify(0, 7)
    assert capfd.readouterr() == ("", "")
    assert uf.groupCount == 3 and list(uf.parents) == [0, 1, 2]


def test_memory_lowers_the_threads_with_a_warning_as_the_command_notes():
    # Python refused such a call, where percolation-stats runs fewer threads and says so.
    code = textwrap.dedent(
        """
        import json, warnings
        import percolation
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            # Twice: the second call once counted the first's threads again and was refused.
            counts = [len(percolation.threshold_trials(2000, 48, threads=48)) for _ in range(2)]
        said = [str(w.message) for w in caught
                if issubclass(w.category, percolation.PercolationWarning)
                and issubclass(w.category, RuntimeWarning)]
        print(json.dumps({"trials": counts, "warnings": said}))
        """
    )
    child = subprocess.run(
        [sys.executable, "-c", code],
        capture_output=True,
        text=True,
        timeout=120,
        preexec_fn=address_space(3 << 30),
    )
    assert child.returncode == 0, child.stderr
    report = json.loads(child.stdout)
    assert report["trials"] == [48, 48]
    assert len(report["warnings"]) == 2, report
    note = r"memory holds (\d+) grids of 2000 x 2000 \(.* each, .* available\): running \1 threads, not 48"
    threads = [re.fullmatch(note, said) for said in report["warnings"]]
    assert all(threads), report["warnings"]
    assert threads[0][1] == threads[1][1], report["warnings"]
