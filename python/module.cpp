// The Python module: the console's UnionFind and Percolation with their operations and
// counters, and the explorer's trials, curves and observables as numpy arrays. Every argument
// is checked here, before C++ sees it, against the objects' own ranges and the explorer's
// limits; output the C++ writes goes to sys.stdout; long calls release the GIL and stop at
// Ctrl-C.
#include "Arguments.h"
#include "Docstrings.h"
#include "Exact.h"
#include "Explorer.h"
#include "Interruptible.h"
#include "Research.h"

#include "analysis/Directions.h"
#include "analysis/ThresholdStatistics.h"
#include "analysis/Wrapping.h"
#include "arguments/Limits.h"
#include "core/Percolation.h"
#include "core/UnionFind.h"
#include "engine/Lattice.h"
#include "engine/Study.h"
#include "engine/ThresholdTrials.h"
#include "explorer/stats/Resources.h"

#include <pybind11/iostream.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace py = pybind11;

using explorer::array;
using explorer::chooseThreads;
using explorer::elements;
using explorer::runInterruptible;
using explorer::settingsFrom;

namespace {

// What the C++ writes to std::cout during a call goes to sys.stdout instead.
using ToPythonStdout = py::call_guard<py::scoped_ostream_redirect>;

std::unique_ptr<UnionFind> makeUnionFind(py::handle n, py::handle debug, py::handle compression) {
    // The structure's own range: its ids are ints.
    const int elements =
        arguments::checked(n, "n", limits::Whole<int>{0, std::numeric_limits<int>::max()});
    const bool traced = arguments::flag(debug, "debug");
    const bool compressed = arguments::flag(compression, "doCompression");
    arguments::fitsInMemory(static_cast<std::uint64_t>(elements) * 2 * sizeof(int),
                            "UnionFind(" + std::to_string(elements) + ")");
    const py::scoped_ostream_redirect toPython;
    return std::make_unique<UnionFind>(elements, traced, compressed);
}

std::unique_ptr<Percolation> makePercolation(py::handle n, py::handle debug,
                                             py::handle compression) {
    const int side = arguments::checked(n, "n", limits::Whole<int>{0, Percolation::maxDim});
    const bool traced = arguments::flag(debug, "debug");
    const bool compressed = arguments::flag(compression, "doCompression");
    const auto cells = static_cast<std::uint64_t>(side) * static_cast<std::uint64_t>(side);
    // The union-find's two words a cell and the grid's bit a cell.
    arguments::fitsInMemory((cells + 2) * 2 * sizeof(int) + cells / 8,
                            "Percolation(" + std::to_string(side) + ")");
    const py::scoped_ostream_redirect toPython;
    return std::make_unique<Percolation>(side, traced, compressed);
}

int element(const UnionFind& uf, py::handle value, const char* operation, const char* name) {
    return arguments::index(value, operation, name, uf.elementCount);
}

int cell(const Percolation& grid, py::handle value, const char* operation, const char* name) {
    return arguments::index(value, operation, name, grid.dim);
}

py::dict studyResult(const StudySettings& s) {
    const StudyResult r = runInterruptible(s);
    py::dict out;
    out["counts"] = array(r.spans);
    if (s.boundary == Boundary::periodic) {
        out["wrap_h"] = array(r.wrapH);
        out["wrap_v"] = array(r.wrapV);
        if (s.lattice == LatticeKind::cubic) {
            out["wrap_z"] = array(r.wrapZ);
        }
        const WrappingCurve w = interruptible([&](const std::atomic<bool>* cancel) {
            return wrappingCurve(r, s.n, studyPoints(s), cancel, elements(s));
        });
        out["p"] = array(w.p);
        out["R_h"] = array(w.horizontal);
        out["R_h_error"] = array(w.horizontalError);
        out["R_v"] = array(w.vertical);
        out["R_v_error"] = array(w.verticalError);
        out["R_e"] = array(w.either);
        out["R_e_error"] = array(w.eitherError);
        out["R_b"] = array(w.both);
        out["R_b_error"] = array(w.bothError);
    } else {
        std::vector<int> sorted = r.spans;
        std::sort(sorted.begin(), sorted.end());
        const std::vector<double> p = studyPoints(s);
        const auto curve = interruptible([&](const std::atomic<bool>* cancel) {
            return convolvedCurve(sorted, elements(s), p, cancel);
        });
        std::vector<double> spanning;
        std::vector<double> errors;
        for (const Estimate& e : curve) {
            spanning.push_back(e.mean);
            errors.push_back(e.error);
        }
        out["p"] = array(p);
        out["R"] = array(spanning);
        out["R_error"] = array(errors);
        if (s.directions) {
            const DirectionsCurve d = interruptible([&](const std::atomic<bool>* cancel) {
                return directionsCurve(r, elements(s), p, cancel);
            });
            out["counts_left_right"] = array(r.spansLR);
            out["R_lr"] = array(d.leftRight);
            out["R_lr_error"] = array(d.leftRightError);
            out["R_e"] = array(d.either);
            out["R_e_error"] = array(d.eitherError);
            out["R_b"] = array(d.both);
            out["R_b_error"] = array(d.bothError);
        }
    }
    if (s.observables) {
        std::vector<double> largest, largestError, chi, chiError;
        for (std::size_t i = 0; i < r.p.size(); ++i) {
            largest.push_back(r.largest[i].mean);
            largestError.push_back(r.largest[i].error);
            chi.push_back(r.chi[i].mean);
            chiError.push_back(r.chi[i].error);
        }
        out["P"] = array(largest);
        out["P_error"] = array(largestError);
        out["chi"] = array(chi);
        out["chi_error"] = array(chiError);
    }
    if (s.keepTrialValues) {
        // Each trial's own convolved P and chi, a row a trial, as the means above average them.
        const std::vector<py::ssize_t> shape = {static_cast<py::ssize_t>(r.spans.size()),
                                                static_cast<py::ssize_t>(r.p.size())};
        py::array_t<double> largest(shape);
        py::array_t<double> chi(shape);
        std::copy(r.trialLargest.begin(), r.trialLargest.end(), largest.mutable_data());
        std::copy(r.trialChi.begin(), r.trialChi.end(), chi.mutable_data());
        out["P_trials"] = largest;
        out["chi_trials"] = chi;
    }
    return out;
}

void bindUnionFind(py::module_& m) {
    py::class_<UnionFind>(m, "UnionFind", docs::unionFind)
        .def(py::init(&makeUnionFind), py::arg("n"), py::arg("debug") = false,
             py::arg("doCompression") = false, docs::unionFindInit)
        .def(
            "getGroup",
            [](UnionFind& uf, py::handle a) {
                return uf.getGroup(element(uf, a, "getGroup()", "a"));
            },
            py::arg("a"), docs::getGroup, ToPythonStdout())
        .def(
            "unify",
            [](UnionFind& uf, py::handle a, py::handle b) {
                const int first = element(uf, a, "unify()", "a");
                return uf.unify(first, element(uf, b, "unify()", "b"));
            },
            py::arg("a"), py::arg("b"), docs::unify, ToPythonStdout())
        .def(
            "isConnected",
            [](UnionFind& uf, py::handle a, py::handle b) {
                const int first = element(uf, a, "isConnected()", "a");
                return uf.isConnected(first, element(uf, b, "isConnected()", "b"));
            },
            py::arg("a"), py::arg("b"), docs::isConnected, ToPythonStdout())
        .def(
            "compress",
            [](UnionFind& uf, py::handle a, py::handle rootA) {
                const int from = element(uf, a, "compress()", "a");
                const int root = element(uf, rootA, "compress()", "rootA");
                int top = from;
                while (uf.parents[top] != top) {
                    top = uf.parents[top];
                }
                if (top != root) {
                    throw py::value_error("compress(): rootA must be the root of a's group, " +
                                          std::to_string(top) + ", not " + std::to_string(root));
                }
                uf.compress(from, root);
            },
            py::arg("a"), py::arg("rootA"), docs::compress, ToPythonStdout())
        .def("count", &UnionFind::count, docs::count)
        .def("countGroups", &UnionFind::countGroups, docs::countGroups)
        .def(
            "pathLengthUF",
            [](const UnionFind& uf, py::handle a) {
                return uf.pathLengthUF(element(uf, a, "pathLengthUF()", "a"));
            },
            py::arg("a"), docs::pathLengthUF)
        .def("largestGroup", &UnionFind::largestGroup, docs::largestGroup)
        .def("longestPathUF", &UnionFind::longestPathUF, docs::longestPathUF)
        .def("compressAll", &UnionFind::compressAll, docs::compressAll, ToPythonStdout())
        .def("printParents", &UnionFind::printParents, docs::printParents, ToPythonStdout())
        .def("printGroups", &UnionFind::printGroups, docs::printGroups, ToPythonStdout())
        .def(
            "printStats",
            [](const UnionFind& uf, py::handle detail) {
                uf.printStats(arguments::flag(detail, "detail"));
            },
            py::arg("detail") = false, docs::printStats, ToPythonStdout())
        .def_readonly("elementCount", &UnionFind::elementCount, docs::elementCount)
        .def_readonly("groupCount", &UnionFind::groupCount, docs::groupCount)
        .def_readonly("compareCount", &UnionFind::compareCount, docs::compareCount)
        .def_readonly("accessCount", &UnionFind::accessCount, docs::accessCount)
        .def_readonly("debug", &UnionFind::debug, docs::debug)
        .def_readonly("doCompression", &UnionFind::doCompression, docs::doCompression)
        .def_property_readonly(
            "parents", [](const UnionFind& uf) { return array(uf.parents); }, docs::parents)
        .def_property_readonly(
            "groupSize", [](const UnionFind& uf) { return array(uf.groupSize); }, docs::groupSize);
}

void bindPercolation(py::module_& m) {
    py::class_<Percolation>(m, "Percolation", docs::percolation)
        .def(py::init(&makePercolation), py::arg("n"), py::arg("debug") = false,
             py::arg("doCompression") = false, docs::percolationInit)
        .def(
            "doOpen",
            [](Percolation& grid, py::handle row, py::handle col) {
                const int r = cell(grid, row, "doOpen()", "row");
                grid.doOpen(r, cell(grid, col, "doOpen()", "col"));
            },
            py::arg("row"), py::arg("col"), docs::doOpen, ToPythonStdout())
        .def("percolates", &Percolation::percolates, docs::percolates, ToPythonStdout())
        .def("printGrid", &Percolation::printGrid, docs::printGrid, ToPythonStdout())
        .def(
            "convertRowCol",
            [](const Percolation& grid, py::handle r, py::handle c) {
                const int row = cell(grid, r, "convertRowCol()", "r");
                return grid.convertRowCol(row, cell(grid, c, "convertRowCol()", "c"));
            },
            py::arg("r"), py::arg("c"), docs::convertRowCol)
        .def(
            "isOpen",
            [](const Percolation& grid, py::handle row, py::handle col) {
                const int r = cell(grid, row, "isOpen()", "row");
                return grid.isOpen(r, cell(grid, col, "isOpen()", "col"));
            },
            py::arg("row"), py::arg("col"), docs::isOpen)
        .def(
            "isFull",
            [](Percolation& grid, py::handle row, py::handle col) {
                const int r = cell(grid, row, "isFull()", "row");
                return grid.isFull(r, cell(grid, col, "isFull()", "col"));
            },
            py::arg("row"), py::arg("col"), docs::isFull, ToPythonStdout())
        .def("numberOfOpenSites", &Percolation::numberOfOpenSites, docs::numberOfOpenSites)
        .def_readonly("openCount", &Percolation::openCount, docs::openCount)
        .def_readonly("dim", &Percolation::dim, docs::dim)
        .def_readonly("debug", &Percolation::debug, docs::gridDebug)
        .def_readonly("topUF", &Percolation::topUF, docs::topUF)
        .def_readonly("bottomUF", &Percolation::bottomUF, docs::bottomUF)
        .def_property_readonly(
            "uf", [](const Percolation& grid) -> const UnionFind& { return grid.uf; },
            py::return_value_policy::reference_internal, docs::uf);
}

void bindExplorer(py::module_& m) {
    m.def(
        "threshold_trials",
        [](py::handle n, py::handle trials, py::handle seed, py::handle threads,
           py::handle firstTrial, py::handle lattice, py::handle model) {
            StudySettings s = settingsFrom({n, trials, seed, firstTrial, lattice, model});
            chooseThreads(s, arguments::threads(threads));
            return array(runInterruptible(s).spans);
        },
        py::arg("n"), py::arg("trials"), py::arg("seed") = limits::defaultSeed,
        py::arg("threads") = py::none(), py::arg("first_trial") = 0, py::arg("lattice") = "square",
        py::arg("model") = "site", docs::thresholdTrials);

    m.def(
        "spanning_curve",
        [](py::handle counts, py::handle n, py::handle points, py::handle lattice,
           py::handle model) {
            const LatticeKind kind = arguments::lattice(lattice);
            const Model opened = arguments::model(model);
            const int side = arguments::side(n, kind, opened, Boundary::open);
            const int count = arguments::checked(points, "points", limits::points);
            const std::vector<int> given = arguments::counts(counts, side, kind, opened);
            const std::int64_t total = elementCount(kind, opened, Boundary::open, side);
            const auto curve = interruptible([&](const std::atomic<bool>* cancel) {
                return spanningCurve(given, side, count, cancel, total);
            });
            py::array_t<double> result({static_cast<py::ssize_t>(curve.size()), py::ssize_t{2}});
            auto at = result.mutable_unchecked<2>();
            for (std::size_t i = 0; i < curve.size(); ++i) {
                at(static_cast<py::ssize_t>(i), 0) = curve[i].first;
                at(static_cast<py::ssize_t>(i), 1) = curve[i].second;
            }
            return result;
        },
        py::arg("counts"), py::arg("n"), py::arg("points") = limits::defaultPoints,
        py::arg("lattice") = "square", py::arg("model") = "site", docs::spanningCurve);

    m.def(
        "study",
        [](py::handle n, py::handle trials, py::handle seed, py::handle threads,
           py::handle boundary, py::handle observables, py::handle points, py::handle firstTrial,
           py::handle lattice, py::handle model, py::handle p, py::handle keepTrials,
           py::handle shape, py::handle directions) {
            // With shape= the grid's height stands for n, read from shape below.
            const py::object height = py::int_(2);  // a side every lattice and model takes
            StudySettings s = settingsFrom({shape.is_none() ? n : py::handle(height), trials, seed,
                                            firstTrial, lattice, model, boundary});
            explorer::rectangleFrom(s, n, shape, directions);
            s.observables = arguments::flag(observables, "observables");
            if (!p.is_none() && !points.is_none()) {
                throw py::value_error(
                    "p= and points= do not go together: p= gives the p themselves");
            }
            if (!points.is_none()) {
                s.points = arguments::checked(points, "points", limits::points);
            }
            if (!p.is_none()) {
                s.at = arguments::pValues(p, "p");
            }
            s.keepTrialValues = arguments::flag(keepTrials, "keep_trials");
            if (s.keepTrialValues && !s.observables) {
                throw py::value_error(
                    "keep_trials=True keeps the observables: it needs "
                    "observables=True");
            }
            if (s.keepTrialValues) {
                arguments::fitsInMemory(static_cast<std::uint64_t>(s.trials) *
                                            studyPoints(s).size() * 4 * sizeof(double),
                                        "study(keep_trials=True)");
            }
            chooseThreads(s, arguments::threads(threads));
            return studyResult(s);
        },
        py::arg("n"), py::arg("trials"), py::arg("seed") = limits::defaultSeed,
        py::arg("threads") = py::none(), py::arg("boundary") = "open",
        py::arg("observables") = false, py::arg("points") = py::none(), py::arg("first_trial") = 0,
        py::arg("lattice") = "square", py::arg("model") = "site", py::arg("p") = py::none(),
        py::arg("keep_trials") = false, py::arg("shape") = py::none(),
        py::arg("directions") = false, docs::study);
}

}  // namespace

PYBIND11_MODULE(_percolation, m) {
    // The docstrings carry signatures CPython can read; pybind11's own would hide them.
    py::options options;
    options.disable_function_signatures();
    m.doc() = docs::module;
    bindUnionFind(m);
    bindPercolation(m);
    bindExplorer(m);
    bindResearch(m);
    bindExact(m);
    m.attr("__version__") = PERCOLATION_VERSION;
}
