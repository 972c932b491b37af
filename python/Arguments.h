#pragma once

// The Python module's arguments, checked before C++ sees them: ints of any size and numpy
// integers are read exactly (so 2**64 is refused, not wrapped), a wrong type is a TypeError and
// a value outside the explorer's limits a ValueError whose text says what is accepted.
#include "arguments/Limits.h"
#include "base/Machine.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace arguments {

namespace py = pybind11;

// An int argument as decimal text (as the command line would take it), and as a message shows
// it; a TypeError unless it is an int (not a bool) or has __index__.
struct Whole {
    std::string text;
    std::string shown;
};
Whole whole(py::handle value, const char* name);

template <typename Int>
Int checked(py::handle value, const char* name, const limits::Whole<Int>& range) {
    const Whole given = whole(value, name);
    if (const auto read = range.read(given.text)) {
        return *read;
    }
    throw py::value_error(limits::refusal(name, range.accepted(), given.shown));
}

// threads=None: all hardware threads (as the command line without --threads).
std::optional<int> threads(py::handle value);
Boundary boundary(py::handle value);
// lattice= and model=, as --lattice and --model take them.
LatticeKind lattice(py::handle value);
Model model(py::handle value);
bool flag(py::handle value, const char* name);

// An index into a structure of `size` elements: IndexError "<operation>: <name> = <value> is out
// of range 0 to <size-1>".
int index(py::handle value, const char* operation, const char* name, std::int64_t size);

// The side n of a lattice and model, within the sides the command line takes for them (a
// honeycomb torus even only).
int side(py::handle value, LatticeKind lattice, Model model, Boundary boundary);

// Trials' counts of open elements at the first span of an n-sided lattice: a 1-D sequence of
// ints, 1 to limits::maxTrials of them, each as limits::trialCount accepts it.
std::vector<int> counts(py::handle value, int n, LatticeKind lattice, Model model);

// p values (p=): a float or a sequence of them, each from 0 to 1, 1 to limits::maxPValues of
// them, as --p takes them.
std::vector<double> pValues(py::handle value, const char* name);

// shape=: a (width, height) pair of ints (a TypeError otherwise), as --shape takes them.
limits::Shape shape(py::handle value);
// tau_range=: a (from, to) pair of ints, as --tau-range takes them.
limits::TauRange tauRange(py::handle value);

// A list of ints, each checked against `range`, 1 to `most` of them.
std::vector<std::int64_t> wholeList(py::handle value, const char* name,
                                    const limits::Whole<std::int64_t>& range, std::size_t most);

// percolation.PercolationWarning, a RuntimeWarning: what the package warns with.
PyObject* warningClass();

// A MemoryError unless `bytes` fit in the memory available now.
void fitsInMemory(std::uint64_t bytes, const std::string& what);

// What `threads` threads take of the address space under its limit (their stacks and arenas),
// 0 without one: the memory a run's own data may use is what is left.
std::uint64_t threadsOverhead(int threads);

// The threads of a run by the command lines' policy (base/Machine.h): a RuntimeWarning where
// memory holds fewer grids than asked, as the command prints its note, and a MemoryError where
// it holds none.
int threadsFor(const stats::ThreadDemand& demand);

}  // namespace arguments
