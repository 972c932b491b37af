#pragma once

// exact()'s docstring, in numpy's style, its first line a signature CPython reads (see
// Docstrings.h).
namespace docs {

constexpr const char* exact =
    R"(exact(n, boundary='open', p=None, threads=None, lattice='square', model='site')
--

The compiled core of percolation.exact(), which checks every argument; the
package's own percolation.exact() calls it, and its docstring says what it takes.
)";

}  // namespace docs
