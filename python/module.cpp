// The Python module `percolation`: the console's UnionFind and Percolation with their
// operations and counters, and the explorer's trials, curves and observables as numpy arrays.
// Long calls release the GIL and stop at Ctrl-C.
#include "core/Percolation.h"
#include "core/UnionFind.h"
#include "explorer/Study.h"
#include "explorer/ThresholdStatistics.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace py = pybind11;

namespace {

constexpr std::uint64_t defaultSeed = 592746;  // as percolation-stats

template <typename T>
py::array_t<T> array(const std::vector<T>& values) {
    py::array_t<T> result(static_cast<py::ssize_t>(values.size()));
    std::copy(values.begin(), values.end(), result.mutable_data());
    return result;
}

py::array_t<double> pairs(const std::vector<std::pair<double, double>>& values) {
    py::array_t<double> result({static_cast<py::ssize_t>(values.size()), py::ssize_t{2}});
    auto at = result.mutable_unchecked<2>();
    for (std::size_t i = 0; i < values.size(); ++i) {
        at(static_cast<py::ssize_t>(i), 0) = values[i].first;
        at(static_cast<py::ssize_t>(i), 1) = values[i].second;
    }
    return result;
}

// Runs the study on a thread of its own while this one, without the GIL, looks for Ctrl-C
// (and any other signal Python wants raised) ten times a second.
StudyResult interruptibleStudy(const StudySettings& settings) {
    if (settings.n < 1 || settings.n > Percolation::maxDim) {
        throw py::value_error("n must be from 1 to " + std::to_string(Percolation::maxDim));
    }
    if (settings.trials < 1) {
        throw py::value_error("trials must be at least 1");
    }
    if (settings.points < 2) {
        throw py::value_error("points must be at least 2");
    }
    std::atomic<bool> cancel{false};
    std::atomic<bool> finished{false};
    StudyResult result;
    std::exception_ptr failure;
    {
        py::gil_scoped_release released;
        std::thread worker([&] {
            try {
                result = runStudy(settings, nullptr, &cancel);
            } catch (...) {
                failure = std::current_exception();
            }
            finished = true;
        });
        while (!finished) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            py::gil_scoped_acquire held;
            if (PyErr_CheckSignals() != 0) {
                cancel = true;
                worker.join();
                throw py::error_already_set();
            }
        }
        worker.join();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    return result;
}

int threadsOrAll(int threads) {
    return threads > 0 ? threads
                       : static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
}

Boundary boundaryNamed(const std::string& name) {
    if (name == "open") {
        return Boundary::open;
    }
    if (name == "periodic") {
        return Boundary::periodic;
    }
    throw py::value_error("boundary must be 'open' or 'periodic'");
}

}  // namespace

PYBIND11_MODULE(percolation, m) {
    m.doc() = "Site percolation: the workbench's union-find, grid and Monte Carlo explorer";

    // The grid refuses a cell outside it by throwing its message text itself. pybind11 fixes
    // the translator's signature.
    // NOLINTNEXTLINE(performance-unnecessary-value-param)
    py::register_exception_translator([](std::exception_ptr thrown) {
        try {
            if (thrown) {
                std::rethrow_exception(thrown);
            }
        } catch (const char* message) {
            PyErr_SetString(PyExc_IndexError, message);
        }
    });

    py::class_<UnionFind>(m, "UnionFind",
                          "Disjoint sets over 0 .. n-1; with doCompression, union by size and "
                          "path compression")
        .def(py::init<int, bool, bool>(), py::arg("n"), py::arg("debug") = false,
             py::arg("doCompression") = false)
        .def("getGroup", &UnionFind::getGroup, py::arg("a"))
        .def("unify", &UnionFind::unify, py::arg("a"), py::arg("b"))
        .def("isConnected", &UnionFind::isConnected, py::arg("a"), py::arg("b"))
        .def("compress", &UnionFind::compress, py::arg("a"), py::arg("rootA"))
        .def("count", &UnionFind::count)
        .def("countGroups", &UnionFind::countGroups)
        .def("pathLengthUF", &UnionFind::pathLengthUF, py::arg("a"))
        .def("largestGroup", &UnionFind::largestGroup)
        .def("longestPathUF", &UnionFind::longestPathUF)
        .def("compressAll", &UnionFind::compressAll)
        .def_readonly("elementCount", &UnionFind::elementCount)
        .def_readonly("groupCount", &UnionFind::groupCount)
        .def_readonly("compareCount", &UnionFind::compareCount)
        .def_readonly("accessCount", &UnionFind::accessCount)
        .def_readonly("debug", &UnionFind::debug)
        .def_readonly("doCompression", &UnionFind::doCompression)
        .def_property_readonly("parents", [](const UnionFind& uf) { return array(uf.parents); })
        .def_property_readonly("groupSize",
                               [](const UnionFind& uf) { return array(uf.groupSize); });

    py::class_<Percolation>(m, "Percolation",
                            "An n x n grid of cells over a UnionFind, with virtual top and "
                            "bottom elements")
        .def(py::init<int, bool, bool>(), py::arg("n"), py::arg("debug") = false,
             py::arg("doCompression") = false)
        .def("doOpen", &Percolation::doOpen, py::arg("row"), py::arg("col"))
        .def("percolates", &Percolation::percolates)
        .def("printGrid", &Percolation::printGrid)
        .def("convertRowCol", &Percolation::convertRowCol, py::arg("r"), py::arg("c"))
        .def("isOpen", &Percolation::isOpen, py::arg("row"), py::arg("col"))
        .def("isFull", &Percolation::isFull, py::arg("row"), py::arg("col"))
        .def("numberOfOpenSites", &Percolation::numberOfOpenSites)
        .def_readonly("openCount", &Percolation::openCount)
        .def_readonly("dim", &Percolation::dim)
        .def_readonly("topUF", &Percolation::topUF)
        .def_readonly("bottomUF", &Percolation::bottomUF)
        .def_readonly("uf", &Percolation::uf, py::return_value_policy::reference_internal);

    m.def(
        "threshold_trials",
        [](int n, std::int64_t trials, std::uint64_t seed, int threads, std::uint64_t firstTrial) {
            StudySettings s;
            s.n = n;
            s.trials = trials;
            s.seed = seed;
            s.threads = threadsOrAll(threads);
            s.firstTrial = firstTrial;
            return array(interruptibleStudy(s).spans);
        },
        py::arg("n"), py::arg("trials"), py::arg("seed") = defaultSeed, py::arg("threads") = 0,
        py::arg("first_trial") = 0,
        "Each trial's number of open cells when the n x n grid first percolates, as "
        "percolation-stats --json --counts gives them (threads 0: all hardware threads)");

    m.def(
        "spanning_curve",
        [](const std::vector<int>& counts, int n, int points) {
            return pairs(spanningCurve(counts, n, points));
        },
        py::arg("counts"), py::arg("n"), py::arg("points") = 101,
        "R(p) at points evenly spaced p from 0 to 1, from trial counts (Newman and Ziff's "
        "convolution): an array of rows p, R");

    m.def(
        "study",
        [](int n, std::int64_t trials, std::uint64_t seed, int threads, const std::string& boundary,
           bool observables, int points, std::uint64_t firstTrial) {
            StudySettings s;
            s.n = n;
            s.trials = trials;
            s.seed = seed;
            s.threads = threadsOrAll(threads);
            s.boundary = boundaryNamed(boundary);
            s.observables = observables;
            s.points = points;
            s.firstTrial = firstTrial;
            const StudyResult r = interruptibleStudy(s);
            py::dict out;
            out["counts"] = array(r.spans);
            if (s.boundary == Boundary::periodic) {
                out["wrap_h"] = array(r.wrapH);
                out["wrap_v"] = array(r.wrapV);
                const WrappingCurve w = wrappingCurve(r, n, points);
                out["p"] = array(w.p);
                out["R_h"] = array(w.horizontal);
                out["R_v"] = array(w.vertical);
                out["R_e"] = array(w.either);
                out["R_b"] = array(w.both);
            } else {
                const auto curve = spanningCurve(r.spans, n, points);
                std::vector<double> p;
                std::vector<double> spanning;
                for (const auto& [x, y] : curve) {
                    p.push_back(x);
                    spanning.push_back(y);
                }
                out["p"] = array(p);
                out["R"] = array(spanning);
            }
            if (observables) {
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
            return out;
        },
        py::arg("n"), py::arg("trials"), py::arg("seed") = defaultSeed, py::arg("threads") = 0,
        py::arg("boundary") = "open", py::arg("observables") = false, py::arg("points") = 101,
        py::arg("first_trial") = 0,
        "The explorer's trials with its research options, as a dict of numpy arrays: counts "
        "(and wrap_h, wrap_v on the torus), the curves at p (R, or R_h, R_v, R_e, R_b), and "
        "with observables P, P_error, chi, chi_error");
}
