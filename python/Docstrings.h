#pragma once

// The module's docstrings, in numpy's style. Each function's first line is its signature in
// the form CPython reads into __text_signature__, so that inspect.signature works on the
// compiled functions; the "--" line ends it.
namespace docs {

constexpr const char* module = "The compiled part of the percolation package; import percolation.";

constexpr const char* unionFind = R"(Disjoint sets over the ids 0 .. n-1.

Without compression the root of the second term of a union always goes under
the root of the first; with it, union by size and path compression. The
counters count the work done, as the console reports it. Every method and
attribute also answers to the console's name (``getGroup``, ``isConnected``,
``compareCount``, ...). A UnionFind pickles with its counters.

Parameters
----------
n : int
    Number of elements, from 0 to 2147483647.
debug : bool, default False
    Trace each operation to ``sys.stdout``.
do_compression : bool, default False
    Union by size and path compression (``doCompression=``, the console's
    name, is taken too).

Raises
------
ValueError
    If n is out of range.
TypeError
    If an argument is of the wrong type.
MemoryError
    If the structure does not fit in the memory available.
)";

constexpr const char* unionFindInit =
    R"(__init__(self, /, n, debug=False, do_compression=False, *, doCompression=None)
--

Make n singleton groups; see the class's description.
)";

constexpr const char* getGroup = R"(get_group(self, /, a)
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

constexpr const char* isConnected = R"(is_connected(self, /, a, b)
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

constexpr const char* countGroups = R"(count_groups(self, /)
--

The number of groups.

Returns
-------
int
    The number of groups.
)";

constexpr const char* pathLengthUF = R"(path_length(self, /, a)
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

constexpr const char* largestGroup = R"(largest_group(self, /)
--

The size of the largest group, in linear time.

Returns
-------
int
    The most elements in one group (0 with no elements).
)";

constexpr const char* longestPathUF = R"(longest_path(self, /)
--

The longest path to a root, in linear time; reads only.

Returns
-------
int
    The most parent steps from any element to its root.
)";

constexpr const char* compressAll = R"(compress_all(self, /)
--

Point every element straight at its root, counting and tracing as compress does.
)";

constexpr const char* printParents = R"(print_parents(self, /)
--

Write each element's parent to ``sys.stdout``, one line per element.
)";

constexpr const char* printGroups = R"(print_groups(self, /)
--

Write each group's members, ascending, to ``sys.stdout``, one line per group.
)";

constexpr const char* printStats = R"(print_stats(self, /, detail=False)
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
Every method and attribute also answers to the console's name (``doOpen``,
``isFull``, ``topUF``, ...). A Percolation pickles with its union-find's
counters.

Parameters
----------
n : int
    Side of the grid, from 0 to 46340.
debug : bool, default False
    Trace each operation to ``sys.stdout``.
do_compression : bool, default False
    Union by size and path compression in the grid's UnionFind
    (``doCompression=``, the console's name, is taken too).

Raises
------
ValueError
    If n is out of range.
TypeError
    If an argument is of the wrong type.
MemoryError
    If the grid does not fit in the memory available.
)";

constexpr const char* percolationInit =
    R"(__init__(self, /, n, debug=False, do_compression=False, *, doCompression=None)
--

Make an n x n grid of closed cells; see the class's description.
)";

constexpr const char* doOpen = R"(do_open(self, /, row, col)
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

Whether the grid percolates: whether topUF and bottomUF share a group.

Returns
-------
bool
    Whether open cells join the top row to the bottom row. On a 1 x 1 grid
    the one cell is in both rows, joined to both elements when the grid is
    made, so it percolates before it opens, as the console's grid does.
)";

constexpr const char* printGrid = R"(print_grid(self, /)
--

Draw the grid to ``sys.stdout``, ``o`` for an open cell.
)";

constexpr const char* convertRowCol = R"(convert_row_col(self, /, r, c)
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

constexpr const char* isOpen = R"(is_open(self, /, row, col)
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

constexpr const char* isFull = R"(is_full(self, /, row, col)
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

constexpr const char* numberOfOpenSites = R"(number_of_open_sites(self, /)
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
constexpr const char* openMask = R"(open_mask(self, /)
--

Which cells are open, as a boolean array of shape (n, n), row by row from
the top; counts no work.
)";

constexpr const char* fullMask = R"(full_mask(self, /)
--

Which cells are full (open and joined to an open top-row cell through open
cells, as is_full() says), as a boolean array of shape (n, n); found by a
search of its own, so it counts no work and traces nothing.
)";

constexpr const char* uf =
    "UnionFind: The grid's own union-find structure over n * n + 2 elements, read live.";

constexpr const char* thresholdTrials =
    R"(threshold_trials(n, trials, seed=592746, threads=None, first_trial=0, lattice='square', model='site', progress=None)
--

The compiled core of percolation.threshold_trials(), which checks every argument; the
package's own percolation.threshold_trials() calls it, and its docstring says what it takes.
)";

constexpr const char* spanningCurve =
    R"(spanning_curve(counts, n, points=None, lattice='square', model='site', p=None)
--

The compiled core of percolation.spanning_curve(), which checks every argument; the
package's own percolation.spanning_curve() calls it, and its docstring says what it takes.
)";

constexpr const char* study =
    R"(study(n, trials, seed=592746, threads=None, boundary='open', observables=False, points=None, first_trial=0, lattice='square', model='site', p=None, keep_trials=False, shape=None, directions=False, progress=None)
--

The compiled core of percolation.study(), which checks every argument; the
package's own percolation.study() calls it, and its docstring says what it takes.
)";

}  // namespace docs
