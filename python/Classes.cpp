// The console's UnionFind and Percolation with their operations and counters: each method and
// attribute under its PEP 8 name and the console's, a repr of size and state, pickling, and a
// grid's open and full cells as numpy masks.
#include "Classes.h"

#include "Arguments.h"
#include "Docstrings.h"
#include "Explorer.h"

#include "arguments/Limits.h"
#include "core/Percolation.h"
#include "core/UnionFind.h"

#include <pybind11/iostream.h>
#include <pybind11/numpy.h>

#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace py = pybind11;

using explorer::array;

namespace {

// What the C++ writes to std::cout during a call goes to sys.stdout instead.
using ToPythonStdout = py::call_guard<py::scoped_ostream_redirect>;

// The docstring of an alias: its own signature line, then where the description is. Kept for
// the module's life, as the functions hold the text's address.
const char* aliasDoc(const std::string& alias, const std::string& name, const char* signature) {
    static std::deque<std::string> docs;
    docs.push_back(alias + signature + "\n--\n\nThe console's name for " + name + "().\n");
    return docs.back().c_str();
}

// compression=: do_compression=, or the console's doCompression= when that is given.
bool compressionOf(py::handle pep8, py::handle console) {
    if (console.is_none()) {
        return arguments::flag(pep8, "do_compression");
    }
    const bool given = arguments::flag(console, "doCompression");
    if (arguments::flag(pep8, "do_compression") && !given) {
        throw py::value_error("do_compression=True and doCompression=False disagree: give one");
    }
    return given;
}

std::unique_ptr<UnionFind> makeUnionFind(py::handle n, py::handle debug, py::handle compression,
                                         py::handle consoleCompression) {
    // The structure's own range: its ids are ints.
    const int elements =
        arguments::checked(n, "n", limits::Whole<int>{0, std::numeric_limits<int>::max()});
    const bool traced = arguments::flag(debug, "debug");
    const bool compressed = compressionOf(compression, consoleCompression);
    arguments::fitsInMemory(static_cast<std::uint64_t>(elements) * 2 * sizeof(int),
                            "UnionFind(" + std::to_string(elements) + ")");
    const py::scoped_ostream_redirect toPython;
    return std::make_unique<UnionFind>(elements, traced, compressed);
}

std::unique_ptr<Percolation> makePercolation(py::handle n, py::handle debug, py::handle compression,
                                             py::handle consoleCompression) {
    const int side = arguments::checked(n, "n", limits::Whole<int>{0, Percolation::maxDim});
    const bool traced = arguments::flag(debug, "debug");
    const bool compressed = compressionOf(compression, consoleCompression);
    const auto cells = static_cast<std::uint64_t>(side) * static_cast<std::uint64_t>(side);
    // The union-find's two words a cell and the grid's bit a cell.
    arguments::fitsInMemory((cells + 2) * 2 * sizeof(int) + cells / 8,
                            "Percolation(" + std::to_string(side) + ")");
    const py::scoped_ostream_redirect toPython;
    return std::make_unique<Percolation>(side, traced, compressed);
}

int element(const UnionFind& uf, py::handle value, const std::string& operation, const char* name) {
    return arguments::index(value, operation.c_str(), name, uf.elementCount);
}

int cell(const Percolation& grid, py::handle value, const std::string& operation,
         const char* name) {
    return arguments::index(value, operation.c_str(), name, grid.dim);
}

// The root of a's tree without a find: no counter moves and no path is compressed.
int rootOf(const UnionFind& uf, int a) {
    while (uf.parents[static_cast<std::size_t>(a)] != a) {
        a = uf.parents[static_cast<std::size_t>(a)];
    }
    return a;
}

// A pickled structure's state: its flags, its arrays and its counters.
py::tuple unionFindState(const UnionFind& uf) {
    return py::make_tuple(uf.elementCount, uf.debug, uf.doCompression,
                          py::bytes(reinterpret_cast<const char*>(uf.parents.data()),
                                    uf.parents.size() * sizeof(int)),
                          py::bytes(reinterpret_cast<const char*>(uf.groupSize.data()),
                                    uf.groupSize.size() * sizeof(int)),
                          uf.groupCount, uf.compareCount, uf.accessCount);
}

std::vector<int> intsOf(py::handle bytes, std::size_t count) {
    const std::string raw = py::cast<std::string>(bytes);
    if (raw.size() != count * sizeof(int)) {
        throw py::value_error("a pickled UnionFind's arrays do not match its size");
    }
    std::vector<int> values(count);
    std::copy(raw.begin(), raw.end(), reinterpret_cast<char*>(values.data()));
    return values;
}

// The state back, checked so that a damaged pickle cannot give ids out of range.
UnionFind unionFindFrom(const py::tuple& state) {
    if (state.size() != 8) {
        throw py::value_error("not a pickled UnionFind");
    }
    const int n = py::cast<int>(state[0]);
    if (n < 0) {
        throw py::value_error("not a pickled UnionFind");
    }
    UnionFind uf(0, false, py::cast<bool>(state[2]));
    uf.elementCount = n;
    uf.parents = intsOf(state[3], static_cast<std::size_t>(n));
    uf.groupSize = intsOf(state[4], static_cast<std::size_t>(n));
    for (const int p : uf.parents) {
        if (p < 0 || p >= n) {
            throw py::value_error("a pickled UnionFind's parents are out of range");
        }
    }
    // Every element's parents must lead to a root: a cycle would make a find loop for ever.
    enum : char { unknown, onPath, leadsToRoot };
    std::vector<char> mark(static_cast<std::size_t>(n), unknown);
    std::vector<int> path;
    for (int v = 0; v < n; ++v) {
        int x = v;
        path.clear();
        while (mark[static_cast<std::size_t>(x)] == unknown &&
               uf.parents[static_cast<std::size_t>(x)] != x) {
            mark[static_cast<std::size_t>(x)] = onPath;
            path.push_back(x);
            x = uf.parents[static_cast<std::size_t>(x)];
        }
        if (mark[static_cast<std::size_t>(x)] == onPath) {
            throw py::value_error("a pickled UnionFind's parents form a cycle");
        }
        mark[static_cast<std::size_t>(x)] = leadsToRoot;
        for (const int y : path) {
            mark[static_cast<std::size_t>(y)] = leadsToRoot;
        }
    }
    uf.groupCount = py::cast<int>(state[5]);
    uf.compareCount = py::cast<std::int64_t>(state[6]);
    uf.accessCount = py::cast<std::int64_t>(state[7]);
    uf.debug = py::cast<bool>(state[1]);
    return uf;
}

py::array_t<bool> mask(int n) {
    return py::array_t<bool>({static_cast<py::ssize_t>(n), static_cast<py::ssize_t>(n)});
}

py::array_t<bool> openMask(const Percolation& grid) {
    py::array_t<bool> out = mask(grid.dim);
    auto at = out.mutable_unchecked<2>();
    for (int r = 0; r < grid.dim; ++r) {
        for (int c = 0; c < grid.dim; ++c) {
            at(r, c) = grid.grid[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
        }
    }
    return out;
}

// Full cells by a breadth-first search from the open top-row cells through open cells.
py::array_t<bool> fullMask(const Percolation& grid) {
    const int n = grid.dim;
    py::array_t<bool> out = mask(n);
    auto at = out.mutable_unchecked<2>();
    std::vector<int> queue;
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            at(r, c) = false;
        }
    }
    const auto visit = [&](int r, int c) {
        if (r >= 0 && r < n && c >= 0 && c < n && !at(r, c) && grid.isOpen(r, c)) {
            at(r, c) = true;
            queue.push_back(r * n + c);
        }
    };
    for (int c = 0; c < n; ++c) {
        visit(0, c);
    }
    std::size_t head = 0;
    while (head < queue.size()) {
        const int r = queue[head] / n;
        const int c = queue[head] % n;
        ++head;
        visit(r - 1, c);
        visit(r + 1, c);
        visit(r, c - 1);
        visit(r, c + 1);
    }
    return out;
}

template <typename Class, typename Function, typename... Extra>
void method(Class& cls, const char* name, const char* console, const char* signature,
            const Function& make, const char* doc, const Extra&... extra) {
    cls.def(name, make(std::string(name) + "()"), doc, extra...);
    cls.def(console, make(std::string(console) + "()"), aliasDoc(console, name, signature),
            extra...);
}

template <typename Class, typename Getter>
void attribute(Class& cls, const char* name, const char* console, const Getter& get,
               const char* doc) {
    cls.def_property_readonly(name, get, doc);
    if (console != nullptr) {
        cls.def_property_readonly(console, get, doc);
    }
}

void bindUnionFind(py::module_& m) {
    py::class_<UnionFind> cls(m, "UnionFind", docs::unionFind);
    cls.def(py::init(&makeUnionFind), py::arg("n"), py::arg("debug") = false,
            py::arg("do_compression") = false, py::kw_only(), py::arg("doCompression") = py::none(),
            docs::unionFindInit);
    method(
        cls, "get_group", "getGroup", "(self, /, a)",
        [](const std::string& op) {
            return
                [op](UnionFind& uf, py::handle a) { return uf.getGroup(element(uf, a, op, "a")); };
        },
        docs::getGroup, py::arg("a"), ToPythonStdout());
    cls.def(
        "unify",
        [](UnionFind& uf, py::handle a, py::handle b) {
            const int first = element(uf, a, "unify()", "a");
            return uf.unify(first, element(uf, b, "unify()", "b"));
        },
        py::arg("a"), py::arg("b"), docs::unify, ToPythonStdout());
    method(
        cls, "is_connected", "isConnected", "(self, /, a, b)",
        [](const std::string& op) {
            return [op](UnionFind& uf, py::handle a, py::handle b) {
                const int first = element(uf, a, op, "a");
                return uf.isConnected(first, element(uf, b, op, "b"));
            };
        },
        docs::isConnected, py::arg("a"), py::arg("b"), ToPythonStdout());
    cls.def(
        "compress",
        [](UnionFind& uf, py::handle a, py::handle rootA) {
            const int from = element(uf, a, "compress()", "a");
            const int root = element(uf, rootA, "compress()", "rootA");
            const int top = rootOf(uf, from);
            if (top != root) {
                throw py::value_error("compress(): rootA must be the root of a's group, " +
                                      std::to_string(top) + ", not " + std::to_string(root));
            }
            uf.compress(from, root);
        },
        py::arg("a"), py::arg("rootA"), docs::compress, ToPythonStdout());
    cls.def("count", &UnionFind::count, docs::count);
    const auto plain = [](auto function) {
        return [function](const std::string&) { return function; };
    };
    method(cls, "count_groups", "countGroups", "(self, /)", plain(&UnionFind::countGroups),
           docs::countGroups);
    method(
        cls, "path_length", "pathLengthUF", "(self, /, a)",
        [](const std::string& op) {
            return [op](const UnionFind& uf, py::handle a) {
                return uf.pathLengthUF(element(uf, a, op, "a"));
            };
        },
        docs::pathLengthUF, py::arg("a"));
    method(cls, "largest_group", "largestGroup", "(self, /)", plain(&UnionFind::largestGroup),
           docs::largestGroup);
    method(cls, "longest_path", "longestPathUF", "(self, /)", plain(&UnionFind::longestPathUF),
           docs::longestPathUF);
    method(cls, "compress_all", "compressAll", "(self, /)", plain(&UnionFind::compressAll),
           docs::compressAll, ToPythonStdout());
    method(cls, "print_parents", "printParents", "(self, /)", plain(&UnionFind::printParents),
           docs::printParents, ToPythonStdout());
    method(cls, "print_groups", "printGroups", "(self, /)", plain(&UnionFind::printGroups),
           docs::printGroups, ToPythonStdout());
    method(
        cls, "print_stats", "printStats", "(self, /, detail=False)",
        [](const std::string&) {
            return [](const UnionFind& uf, py::handle detail) {
                uf.printStats(arguments::flag(detail, "detail"));
            };
        },
        docs::printStats, py::arg("detail") = false, ToPythonStdout());
    attribute(
        cls, "element_count", "elementCount", [](const UnionFind& uf) { return uf.elementCount; },
        docs::elementCount);
    attribute(
        cls, "group_count", "groupCount", [](const UnionFind& uf) { return uf.groupCount; },
        docs::groupCount);
    attribute(
        cls, "compare_count", "compareCount", [](const UnionFind& uf) { return uf.compareCount; },
        docs::compareCount);
    attribute(
        cls, "access_count", "accessCount", [](const UnionFind& uf) { return uf.accessCount; },
        docs::accessCount);
    attribute(
        cls, "debug", nullptr, [](const UnionFind& uf) { return uf.debug; }, docs::debug);
    attribute(
        cls, "do_compression", "doCompression",
        [](const UnionFind& uf) { return uf.doCompression; }, docs::doCompression);
    attribute(
        cls, "parents", nullptr, [](const UnionFind& uf) { return array(uf.parents); },
        docs::parents);
    attribute(
        cls, "group_size", "groupSize", [](const UnionFind& uf) { return array(uf.groupSize); },
        docs::groupSize);
    cls.def("__repr__", [](const UnionFind& uf) {
        return "<UnionFind of " + std::to_string(uf.elementCount) + " elements in " +
               std::to_string(uf.groupCount) + " groups, compression " +
               (uf.doCompression ? "on" : "off") +
               ", compareCount=" + std::to_string(uf.compareCount) + ">";
    });
    // Pickled through a function of the package that makes one and restores its state:
    // pybind11's own pickling aborts the process under protocols 0 and 1, and its module
    // functions cannot be pickled by name.
    cls.def("__reduce__", [](const UnionFind& uf) {
        return py::make_tuple(py::module_::import("percolation._pickling").attr("union_find"),
                              py::make_tuple(unionFindState(uf)));
    });
    cls.def(
        "_restore", [](UnionFind& uf, const py::tuple& state) { uf = unionFindFrom(state); },
        "Takes a pickled state.");
}

void bindPercolation(py::module_& m) {
    py::class_<Percolation> cls(m, "Percolation", docs::percolation);
    cls.def(py::init(&makePercolation), py::arg("n"), py::arg("debug") = false,
            py::arg("do_compression") = false, py::kw_only(), py::arg("doCompression") = py::none(),
            docs::percolationInit);
    method(
        cls, "do_open", "doOpen", "(self, /, row, col)",
        [](const std::string& op) {
            return [op](Percolation& grid, py::handle row, py::handle col) {
                const int r = cell(grid, row, op, "row");
                grid.doOpen(r, cell(grid, col, op, "col"));
            };
        },
        docs::doOpen, py::arg("row"), py::arg("col"), ToPythonStdout());
    cls.def("percolates", &Percolation::percolates, docs::percolates, ToPythonStdout());
    method(
        cls, "print_grid", "printGrid", "(self, /)",
        [](const std::string&) { return &Percolation::printGrid; }, docs::printGrid,
        ToPythonStdout());
    method(
        cls, "convert_row_col", "convertRowCol", "(self, /, r, c)",
        [](const std::string& op) {
            return [op](const Percolation& grid, py::handle r, py::handle c) {
                const int row = cell(grid, r, op, "r");
                return grid.convertRowCol(row, cell(grid, c, op, "c"));
            };
        },
        docs::convertRowCol, py::arg("r"), py::arg("c"));
    method(
        cls, "is_open", "isOpen", "(self, /, row, col)",
        [](const std::string& op) {
            return [op](const Percolation& grid, py::handle row, py::handle col) {
                const int r = cell(grid, row, op, "row");
                return grid.isOpen(r, cell(grid, col, op, "col"));
            };
        },
        docs::isOpen, py::arg("row"), py::arg("col"));
    method(
        cls, "is_full", "isFull", "(self, /, row, col)",
        [](const std::string& op) {
            return [op](Percolation& grid, py::handle row, py::handle col) {
                const int r = cell(grid, row, op, "row");
                return grid.isFull(r, cell(grid, col, op, "col"));
            };
        },
        docs::isFull, py::arg("row"), py::arg("col"), ToPythonStdout());
    method(
        cls, "number_of_open_sites", "numberOfOpenSites", "(self, /)",
        [](const std::string&) { return &Percolation::numberOfOpenSites; },
        docs::numberOfOpenSites);
    cls.def("open_mask", &openMask, docs::openMask);
    cls.def("full_mask", &fullMask, docs::fullMask);
    attribute(
        cls, "open_count", "openCount", [](const Percolation& g) { return g.openCount; },
        docs::openCount);
    attribute(
        cls, "dim", nullptr, [](const Percolation& g) { return g.dim; }, docs::dim);
    attribute(
        cls, "debug", nullptr, [](const Percolation& g) { return g.debug; }, docs::gridDebug);
    attribute(
        cls, "top_uf", "topUF", [](const Percolation& g) { return g.topUF; }, docs::topUF);
    attribute(
        cls, "bottom_uf", "bottomUF", [](const Percolation& g) { return g.bottomUF; },
        docs::bottomUF);
    cls.def_property_readonly(
        "uf", [](const Percolation& grid) -> const UnionFind& { return grid.uf; },
        py::return_value_policy::reference_internal, docs::uf);
    cls.def("__repr__", [](const Percolation& g) {
        const bool spans = g.dim > 0 && rootOf(g.uf, g.topUF) == rootOf(g.uf, g.bottomUF);
        return "<Percolation " + std::to_string(g.dim) + " x " + std::to_string(g.dim) + ", " +
               std::to_string(g.openCount) + " of " + std::to_string(std::int64_t{g.dim} * g.dim) +
               " cells open, " + (spans ? "percolates" : "does not percolate") + ", compression " +
               (g.uf.doCompression ? "on" : "off") + ">";
    });
    cls.def("__reduce__", [](const Percolation& g) {
        return py::make_tuple(
            py::module_::import("percolation._pickling").attr("percolation"),
            py::make_tuple(py::make_tuple(g.dim, g.debug, openMask(g), unionFindState(g.uf))));
    });
    cls.def(
        "_restore",
        [](Percolation& restored, const py::tuple& state) {
            if (state.size() != 4) {
                throw py::value_error("not a pickled Percolation");
            }
            const int n = py::cast<int>(state[0]);
            if (n < 0 || n > Percolation::maxDim) {
                throw py::value_error("not a pickled Percolation");
            }
            UnionFind uf = unionFindFrom(state[3].cast<py::tuple>());
            if (static_cast<std::int64_t>(uf.elementCount) != std::int64_t{n} * n + 2) {
                throw py::value_error("a pickled Percolation's union-find does not match its grid");
            }
            auto grid = std::make_unique<Percolation>(n, false, uf.doCompression);
            const auto open = state[2].cast<py::array_t<bool, py::array::c_style>>();
            if (open.ndim() != 2 || open.shape(0) != n || open.shape(1) != n) {
                throw py::value_error("a pickled Percolation's cells do not match its grid");
            }
            const auto at = open.unchecked<2>();
            grid->openCount = 0;
            for (int r = 0; r < n; ++r) {
                for (int c = 0; c < n; ++c) {
                    grid->grid[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = at(r, c);
                    grid->openCount += at(r, c) ? 1 : 0;
                }
            }
            grid->uf = std::move(uf);
            grid->debug = py::cast<bool>(state[1]);
            restored = std::move(*grid);
        },
        "Takes a pickled state.");
}

}  // namespace

void bindClasses(py::module_& m) {
    bindUnionFind(m);
    bindPercolation(m);
}
