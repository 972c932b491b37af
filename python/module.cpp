// The Python module's compiled part: the console's UnionFind and Percolation (Classes.cpp),
// and the explorer's trials, curves and observables as numpy arrays with the command's JSON.
// Every argument is checked here, before C++ sees it, against the objects' own ranges and the
// explorer's limits; output the C++ writes goes to sys.stdout; long calls release the GIL and
// stop at Ctrl-C.
#include "Arguments.h"
#include "Classes.h"
#include "Docstrings.h"
#include "Exact.h"
#include "Explorer.h"
#include "Figures.h"
#include "Graphs.h"
#include "Interruptible.h"
#include "Research.h"

#include "analysis/Directions.h"
#include "analysis/ThresholdStatistics.h"
#include "analysis/Wrapping.h"
#include "arguments/Limits.h"
#include "engine/Lattice.h"
#include "engine/Study.h"
#include "engine/ThresholdTrials.h"
#include "explorer/stats/Resources.h"

#include <pybind11/iostream.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace py = pybind11;

using explorer::array;
using explorer::chooseThreads;
using explorer::runInterruptible;
using explorer::settingsFrom;

namespace {

// A summary's figures: the mean, the sample deviation and the 95 % interval (None for one trial).
void addSummary(py::dict& out, const ThresholdSummary& summary) {
    out["mean"] = summary.mean;
    out["stddev"] = summary.stddev ? py::object(py::float_(*summary.stddev)) : py::none();
    out["ci95"] = summary.ci95
                      ? py::object(py::make_tuple(summary.ci95->first, summary.ci95->second))
                      : py::none();
}

std::vector<double> means(const std::vector<Estimate>& estimates) {
    std::vector<double> values;
    values.reserve(estimates.size());
    for (const Estimate& e : estimates) {
        values.push_back(e.mean);
    }
    return values;
}

std::vector<double> errors(const std::vector<Estimate>& estimates) {
    std::vector<double> values;
    values.reserve(estimates.size());
    for (const Estimate& e : estimates) {
        values.push_back(e.error);
    }
    return values;
}

// The trials of `s` run, and their figures as the command computes them (the curves with
// `curve`), with its JSON (each trial's count in it with `counts`).
py::dict runWithFigures(const StudySettings& s, py::object progress, bool curve, bool counts) {
    Progress counted(std::move(progress), s.trials);
    const auto start = std::chrono::steady_clock::now();
    StudyResult result = runInterruptible(s, &counted);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    stats::Report report;
    report.seconds = seconds;
    report.sizes.push_back(interruptible([&](const std::atomic<bool>* cancel) {
        return explorer::sizeRunOf(s, std::move(result), curve, seconds, cancel);
    }));
    const stats::SizeRun& run = report.sizes.front();
    const StudyResult& r = run.result;
    py::dict out;
    out["json"] = explorer::jsonOf(explorer::describe(s, curve, counts), report);
    out["threads"] = s.threads;
    out["seconds"] = seconds;
    addSummary(out, run.summary);
    out["counts"] = array(r.spans);
    if (s.boundary == Boundary::periodic) {
        out["wrap_h"] = array(r.wrapH);
        out["wrap_v"] = array(r.wrapV);
        if (s.lattice == LatticeKind::cubic) {
            out["wrap_z"] = array(r.wrapZ);
        }
    }
    if (curve && s.boundary == Boundary::periodic) {
        const WrappingCurve& w = run.wrapping;
        out["p"] = array(w.p);
        out["R_h"] = array(w.horizontal);
        out["R_h_error"] = array(w.horizontalError);
        out["R_v"] = array(w.vertical);
        out["R_v_error"] = array(w.verticalError);
        out["R_e"] = array(w.either);
        out["R_e_error"] = array(w.eitherError);
        out["R_b"] = array(w.both);
        out["R_b_error"] = array(w.bothError);
    }
    if (curve && s.boundary == Boundary::open) {
        std::vector<double> p;
        std::vector<double> spanning;
        for (const auto& [at, value] : run.curve) {
            p.push_back(at);
            spanning.push_back(value);
        }
        out["p"] = array(p);
        out["R"] = array(spanning);
        out["R_error"] = array(run.curveError);
        if (s.directions) {
            const DirectionsCurve& d = run.directions;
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
        out["P"] = array(means(r.largest));
        out["P_error"] = array(errors(r.largest));
        out["chi"] = array(means(r.chi));
        out["chi_error"] = array(errors(r.chi));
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

void bindExplorer(py::module_& m) {
    m.def(
        "threshold_trials",
        [](py::handle n, py::handle trials, py::handle seed, py::handle threads,
           py::handle firstTrial, py::handle lattice, py::handle model, py::object progress) {
            StudySettings s = settingsFrom({n, trials, seed, firstTrial, lattice, model});
            chooseThreads(s, arguments::threads(threads));
            return runWithFigures(s, std::move(progress), false, true);
        },
        py::arg("n"), py::arg("trials"), py::arg("seed") = limits::defaultSeed,
        py::arg("threads") = py::none(), py::arg("first_trial") = 0, py::arg("lattice") = "square",
        py::arg("model") = "site", py::arg("progress") = py::none(), docs::thresholdTrials);

    m.def(
        "spanning_curve",
        [](py::handle counts, py::handle n, py::handle points, py::handle lattice, py::handle model,
           py::handle p) {
            StudySettings s;
            s.lattice = arguments::lattice(lattice);
            s.model = arguments::model(model);
            s.n = arguments::side(n, s.lattice, s.model, Boundary::open);
            if (!p.is_none() && !points.is_none()) {
                throw py::value_error(
                    "p= and points= do not go together: p= gives the p themselves");
            }
            s.points = points.is_none() ? limits::defaultPoints
                                        : arguments::checked(points, "points", limits::points);
            if (!p.is_none()) {
                s.at = arguments::pValues(p, "p");
            }
            StudyResult given;
            given.spans = arguments::counts(counts, s.n, s.lattice, s.model);
            s.trials = static_cast<std::int64_t>(given.spans.size());
            stats::Report report;
            report.sizes.push_back(interruptible([&](const std::atomic<bool>* cancel) {
                return explorer::sizeRunOf(s, std::move(given), true, 0, cancel);
            }));
            const stats::SizeRun& run = report.sizes.front();
            py::dict out;
            out["json"] = explorer::jsonOf(explorer::describe(s, true, false), report);
            addSummary(out, run.summary);
            std::vector<double> at;
            std::vector<double> spanning;
            for (const auto& [x, value] : run.curve) {
                at.push_back(x);
                spanning.push_back(value);
            }
            out["p"] = array(at);
            out["R"] = array(spanning);
            out["R_error"] = array(run.curveError);
            return out;
        },
        py::arg("counts"), py::arg("n"), py::arg("points") = py::none(),
        py::arg("lattice") = "square", py::arg("model") = "site", py::arg("p") = py::none(),
        docs::spanningCurve);

    m.def(
        "study",
        [](py::handle n, py::handle trials, py::handle seed, py::handle threads,
           py::handle boundary, py::handle observables, py::handle points, py::handle firstTrial,
           py::handle lattice, py::handle model, py::handle p, py::handle keepTrials,
           py::handle shape, py::handle directions, py::object progress) {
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
            return runWithFigures(s, std::move(progress), true, false);
        },
        py::arg("n"), py::arg("trials"), py::arg("seed") = limits::defaultSeed,
        py::arg("threads") = py::none(), py::arg("boundary") = "open",
        py::arg("observables") = false, py::arg("points") = py::none(), py::arg("first_trial") = 0,
        py::arg("lattice") = "square", py::arg("model") = "site", py::arg("p") = py::none(),
        py::arg("keep_trials") = false, py::arg("shape") = py::none(),
        py::arg("directions") = false, py::arg("progress") = py::none(), docs::study);
}

}  // namespace

PYBIND11_MODULE(_percolation, m) {
    // The docstrings carry signatures CPython can read; pybind11's own would hide them.
    py::options options;
    options.disable_function_signatures();
    m.doc() = docs::module;
    bindClasses(m);
    bindExplorer(m);
    bindResearch(m);
    bindExact(m);
    bindGraphs(m);
    m.attr("__version__") = PERCOLATION_VERSION;
    m.attr("PercolationWarning") = py::reinterpret_borrow<py::object>(arguments::warningClass());
}
