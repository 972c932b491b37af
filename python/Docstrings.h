#pragma once

// The module's docstrings, in numpy's style. Each function's first line is its signature in
// the form CPython reads into __text_signature__, so that inspect.signature works on the
// compiled functions; the "--" line ends it.
namespace docs {

constexpr const char* module = "The compiled part of the percolation package; import percolation.";

constexpr const char* unionFind = R"(Disjoint sets over the ids 0 .. n-1.

Without compression the root of the second term of a union always goes under
the root of the first; with it, union by size and path compression. The
counters count the work done, as the console reports it.

Parameters
----------
n : int
    Number of elements, from 0 to 2147483647.
debug : bool, default False
    Trace each operation to ``sys.stdout``.
doCompression : bool, default False
    Union by size and path compression.

Raises
------
ValueError
    If n is out of range.
TypeError
    If an argument is of the wrong type.
MemoryError
    If the structure does not fit in the memory available.
)";

constexpr const char* unionFindInit = R"(__init__(self, /, n, debug=False, doCompression=False)
--

Make n singleton groups; see the class's description.
)";

constexpr const char* getGroup = R"(getGroup(self, /, a)
--

The root of a's group, compressing the path to it when compression is on.

Parameters
----------
a : int
    An element, 0 to n-1.

Returns
-------
int
    The root's id.

Raises
------
IndexError
    If a is out of range.
)";

constexpr const char* unify = R"(unify(self, /, a, b)
--

Join the groups of a and b.

Parameters
----------
a, b : int
    Elements, 0 to n-1.

Returns
-------
int
    The root of the joined group (the common root when already joined).

Raises
------
IndexError
    If a or b is out of range; nothing is printed or changed.
)";

constexpr const char* isConnected = R"(isConnected(self, /, a, b)
--

Whether a and b are in one group.

Parameters
----------
a, b : int
    Elements, 0 to n-1.

Returns
-------
bool

Raises
------
IndexError
    If a or b is out of range.
)";

constexpr const char* compress = R"(compress(self, /, a, rootA)
--

Point every element on the path from a to rootA straight at rootA.

Parameters
----------
a : int
    An element, 0 to n-1.
rootA : int
    The root of a's group.

Raises
------
IndexError
    If a or rootA is out of range.
ValueError
    If rootA is not the root of a's group.
)";

constexpr const char* count = R"(count(self, /)
--

The number of elements.

Returns
-------
int
    The number of elements, n.
)";

constexpr const char* countGroups = R"(countGroups(self, /)
--

The number of groups.

Returns
-------
int
    The number of groups.
)";

constexpr const char* pathLengthUF = R"(pathLengthUF(self, /, a)
--

Parent steps from a to its root; reads only.

Parameters
----------
a : int
    An element, 0 to n-1.

Returns
-------
int

Raises
------
IndexError
    If a is out of range.
)";

constexpr const char* largestGroup = R"(largestGroup(self, /)
--

The size of the largest group, in linear time.

Returns
-------
int
    The most elements in one group (0 with no elements).
)";

constexpr const char* longestPathUF = R"(longestPathUF(self, /)
--

The longest path to a root, in linear time; reads only.

Returns
-------
int
    The most parent steps from any element to its root.
)";

constexpr const char* compressAll = R"(compressAll(self, /)
--

Point every element straight at its root, counting and tracing as compress does.
)";

constexpr const char* printParents = R"(printParents(self, /)
--

Write each element's parent to ``sys.stdout``, one line per element.
)";

constexpr const char* printGroups = R"(printGroups(self, /)
--

Write each group's members, ascending, to ``sys.stdout``, one line per group.
)";

constexpr const char* printStats = R"(printStats(self, /, detail=False)
--

Write a summary (groups, paths, counters) to ``sys.stdout``.

Parameters
----------
detail : bool, default False
    Add a line per element.

Raises
------
TypeError
    If detail is not a bool.
)";

constexpr const char* elementCount = "int: The number of elements, n.";
constexpr const char* groupCount = "int: The number of groups.";
constexpr const char* compareCount =
    "int: Parent steps taken by finds plus elements relinked by compression.";
constexpr const char* accessCount = "int: Array writes made by the constructor (2 per element).";
constexpr const char* debug = "bool: Whether operations are traced to ``sys.stdout``.";
constexpr const char* doCompression = "bool: Whether union by size and path compression are on.";
constexpr const char* parents =
    "numpy.ndarray: Each element's parent, shape (n,), dtype int32; a copy.";
constexpr const char* groupSize =
    "numpy.ndarray: Members of each root's tree (0 for a non-root), shape (n,), dtype int32; "
    "a copy.";

constexpr const char* percolation = R"(An n x n grid of closed and open cells over a UnionFind.

Cell (row, col) is union-find element ``row * n + col``, counting from 0 at
the top left; two more elements, topUF and bottomUF, stand above the top row
and below the bottom row, and the grid percolates when they share a group.

Parameters
----------
n : int
    Side of the grid, from 0 to 46340.
debug : bool, default False
    Trace each operation to ``sys.stdout``.
doCompression : bool, default False
    Union by size and path compression in the grid's UnionFind.

Raises
------
ValueError
    If n is out of range.
TypeError
    If an argument is of the wrong type.
MemoryError
    If the grid does not fit in the memory available.
)";

constexpr const char* percolationInit = R"(__init__(self, /, n, debug=False, doCompression=False)
--

Make an n x n grid of closed cells; see the class's description.
)";

constexpr const char* doOpen = R"(doOpen(self, /, row, col)
--

Open a cell (nothing when it is open already) and join it to its open neighbours.

Parameters
----------
row, col : int
    The cell, each 0 to n-1.

Raises
------
IndexError
    If row or col is out of range.
)";

constexpr const char* percolates = R"(percolates(self, /)
--

Whether the grid percolates.

Returns
-------
bool
    Whether open cells join the top row to the bottom row.
)";

constexpr const char* printGrid = R"(printGrid(self, /)
--

Draw the grid to ``sys.stdout``, ``o`` for an open cell.
)";

constexpr const char* convertRowCol = R"(convertRowCol(self, /, r, c)
--

The union-find element of a cell.

Parameters
----------
r, c : int
    The cell, each 0 to n-1.

Returns
-------
int
    ``r * n + c``.

Raises
------
IndexError
    If r or c is out of range.
)";

constexpr const char* isOpen = R"(isOpen(self, /, row, col)
--

Whether a cell is open.

Parameters
----------
row, col : int
    The cell, each 0 to n-1.

Returns
-------
bool

Raises
------
IndexError
    If row or col is out of range.
)";

constexpr const char* isFull = R"(isFull(self, /, row, col)
--

Whether a cell is open and joined to an open top-row cell through open cells.

Parameters
----------
row, col : int
    The cell, each 0 to n-1.

Returns
-------
bool

Raises
------
IndexError
    If row or col is out of range.
)";

constexpr const char* numberOfOpenSites = R"(numberOfOpenSites(self, /)
--

The number of open cells.

Returns
-------
int
    The number of open cells.
)";

constexpr const char* openCount = "int: The number of open cells.";
constexpr const char* dim = "int: The side of the grid, n.";
constexpr const char* topUF = "int: The element above the top row, n * n.";
constexpr const char* bottomUF = "int: The element below the bottom row, n * n + 1.";
constexpr const char* gridDebug = "bool: Whether operations are traced to ``sys.stdout``.";
constexpr const char* uf =
    "UnionFind: The grid's own union-find structure over n * n + 2 elements, read live.";

constexpr const char* thresholdTrials =
    R"(threshold_trials(n, trials, seed=592746, threads=None, first_trial=0, lattice='square', model='site')
--

Each trial's number of open sites (or bonds) when the lattice first spans
from its first row (layer) to its last.

Trial i opens the elements in an order drawn from the seed and i alone, so
the counts are those of ``percolation-stats N TRIALS --json --counts`` with
the same seed, first trial, lattice and model, whatever the threads.

Parameters
----------
n : int
    Side of the lattice: 1 to 46340 for the square lattice's sites; the
    sides ``percolation-stats --lattice --model`` takes for the others (2 and
    up for bonds, 1 to 1290 for the cubic lattice's sites, 2 to 894 for its
    bonds).
trials : int
    Number of trials, 1 to 100000000.
seed : int, default 592746
    Seed of the opening orders, 0 to 2**64 - 1.
threads : int or None, default None
    Worker threads, 1 to 4096; None for all hardware threads (fewer when memory
    holds fewer grids).
first_trial : int, default 0
    Index of the first trial, 0 to 2**64 - 1 - 100000000.
lattice : {'square', 'triangular', 'honeycomb', 'cubic'}, default 'square'
    The lattice, n x n (n x n x n for 'cubic'), as ``--lattice``.
model : {'site', 'bond'}, default 'site'
    What a trial opens, its sites or its bonds, as ``--model``; with bonds
    the counts and p are of bonds.

Returns
-------
numpy.ndarray
    Shape (trials,), dtype int32: the counts, at most the lattice's elements,
    in trial order.

Raises
------
ValueError
    If an argument is out of range.
TypeError
    If an argument is of the wrong type.
MemoryError
    If not even one thread's grid fits in the memory available.
KeyboardInterrupt
    At Ctrl-C; the call stops within a second.

Warns
-----
RuntimeWarning
    When memory holds fewer grids than the threads: fewer run, as percolation-stats says.
)";

constexpr const char* spanningCurve =
    R"(spanning_curve(counts, n, points=101, lattice='square', model='site')
--

The spanning probability R(p) at evenly spaced p from 0 to 1.

Newman and Ziff's convolution of the trials' counts with binomial weights
(Phys. Rev. E 64, 016706, 2001), as ``percolation-stats --curve`` gives it.

Parameters
----------
counts : array_like of int
    Shape (trials,): open elements at first spanning, as threshold_trials
    returns them (n to n * n on the square lattice's sites); 1 to 100000000
    of them.
n : int
    Side of the lattice they came from, as threshold_trials takes it.
points : int, default 101
    Number of points, 2 to 1000000; point i is at p = i / (points - 1).
lattice : {'square', 'triangular', 'honeycomb', 'cubic'}, default 'square'
    The lattice they came from, n x n (n x n x n for 'cubic'), as
    ``--lattice``.
model : {'site', 'bond'}, default 'site'
    What a trial opens, its sites or its bonds, as ``--model``; with bonds
    the counts and p are of bonds.

Returns
-------
numpy.ndarray
    Shape (points, 2), dtype float64: rows of p and R(p).

Raises
------
ValueError
    If an argument is out of range or counts is not one-dimensional.
TypeError
    If an argument is of the wrong type.
KeyboardInterrupt
    At Ctrl-C; the call stops within a second.
)";

constexpr const char* study =
    R"(study(n, trials, seed=592746, threads=None, boundary='open', observables=False, points=None, first_trial=0, lattice='square', model='site', p=None, keep_trials=False, shape=None, directions=False)
--

The explorer's trials with its research options, as ``percolation-stats``
runs them with ``--boundary``, ``--observables``, ``--points``,
``--lattice``, ``--model``, ``--shape`` and ``--directions``.

Parameters
----------
n : int or None
    Side of the lattice, as threshold_trials takes it; even on the honeycomb
    torus. None with shape.
trials : int
    Number of trials, 1 to 100000000.
seed : int, default 592746
    Seed of the opening orders, 0 to 2**64 - 1.
threads : int or None, default None
    Worker threads, 1 to 4096; None for all hardware threads (fewer when memory
    holds fewer grids).
boundary : {'open', 'periodic'}, default 'open'
    Open: a trial ends when the lattice first spans its first row (layer) to
    its last. Periodic: on the torus, it records when a cluster first wraps
    around it along x, y (and z on the cubic lattice).
observables : bool, default False
    Also P, the fraction of sites in the largest cluster, and chi, the sum of
    squared cluster sizes over the sites of every cluster but the largest,
    across p.
points : int or None, default None (101)
    Number of points of the curves, 2 to 1000000; point i is at
    p = i / (points - 1), the fraction of sites (or bonds) open. Not
    with p=, as ``--points`` does not go with ``--p``.
first_trial : int, default 0
    Index of the first trial, 0 to 2**64 - 1 - 100000000.
lattice : {'square', 'triangular', 'honeycomb', 'cubic'}, default 'square'
    The lattice, n x n (n x n x n for 'cubic'), as ``--lattice``.
model : {'site', 'bond'}, default 'site'
    What a trial opens, its sites or its bonds, as ``--model``; with bonds
    the counts and p are of bonds.
p : float, sequence of floats or None, default None
    The curves and the observables at exactly these p (each 0 to 1, at most
    1000000 of them, in the order given) instead of the points, as
    ``--p``.
keep_trials : bool, default False
    With observables, also each trial's own convolved P and chi as
    ``P_trials`` and ``chi_trials``, shape (trials, points), float64.
shape : (int, int) or None, default None
    Square sites on open boundaries: a grid width sites wide and height
    high in place of n, as ``--shape WIDTHxHEIGHT``; each side 1 to 46340,
    at most 2147395600 sites.
directions : bool, default False
    Square sites on open boundaries: also when a cluster first joins the
    left column to the right one, as ``--directions``.

Returns
-------
dict of str to numpy.ndarray
    ``counts``, shape (trials,), int32: open cells at the first span (open) or
    the first wrap in any direction (periodic); on the torus also ``wrap_h``
    and ``wrap_v`` (and ``wrap_z`` on the cubic lattice), shape (trials,),
    int32. ``p``, shape (points,), float64, with ``R`` (open) or ``R_h``,
    ``R_v``, ``R_e`` (any direction) and ``R_b`` (every direction), each
    shape (points,), float64, each with its standard error over the trials
    as ``R_error`` (``R_h_error``, ...). With directions also
    ``counts_left_right`` (trials,), int32, and ``R_lr`` (left to right),
    ``R_e`` (either way) and ``R_b`` (both ways) with their ``_error``s,
    ``R`` staying top to bottom. With observables, ``P``,
    ``P_error``, ``chi`` and ``chi_error``, shape (points,), float64: means
    over the trials and their standard errors.

Raises
------
ValueError
    If an argument is out of range.
TypeError
    If an argument is of the wrong type.
MemoryError
    If not even one thread's grid fits in the memory available.
KeyboardInterrupt
    At Ctrl-C; the call stops within a second.

Warns
-----
RuntimeWarning
    When memory holds fewer grids than the threads: fewer run, as percolation-stats says.
)";

}  // namespace docs
