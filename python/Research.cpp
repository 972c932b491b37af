#include "Research.h"

#include "Arguments.h"
#include "Explorer.h"
#include "Figures.h"
#include "Interruptible.h"
#include "ResearchDocs.h"

#include "analysis/Exponents.h"
#include "analysis/SizeCrossings.h"
#include "analysis/ThresholdEstimate.h"
#include "arguments/Limits.h"
#include "base/KnownThresholds.h"
#include "engine/ClusterSample.h"
#include "engine/ThresholdTrials.h"
#include "explorer/stats/Resources.h"
#include "report/RunDescription.h"
#include "writers/ClusterWriter.h"

#include <pybind11/numpy.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace py = pybind11;

namespace {

using explorer::array;

py::object fitDict(const std::optional<ExponentFit>& fit) {
    if (!fit) {
        return py::none();
    }
    py::dict d;
    d["value"] = fit->exponent.mean;
    d["error"] = fit->exponent.error;
    d["chi_square"] = fit->chiSquare;
    d["degrees_of_freedom"] = fit->degreesOfFreedom;
    d["from"] = fit->from;
    d["to"] = fit->to;
    return std::move(d);
}

py::dict crossingsDict(const CrossingFit& fit) {
    std::vector<int> n;
    std::vector<double> p;
    std::vector<double> error;
    for (const auto& [size, c] : fit.crossings) {
        n.push_back(size);
        p.push_back(c.mean);
        error.push_back(c.error);
    }
    py::dict d;
    d["observable"] = fit.observable;
    d["target"] = fit.target;
    d["n"] = array(n);
    d["p"] = array(p);
    d["error"] = array(error);
    d["residual"] = array(fit.residuals);
    d["p_c"] = fit.pc.mean;
    d["p_c_error"] = fit.pc.error;
    d["chi_square"] = fit.chiSquare ? py::object(py::float_(*fit.chiSquare)) : py::none();
    d["degrees_of_freedom"] = fit.degreesOfFreedom;
    return d;
}

// exponent_nu= and omega=: None for the default, else a number --exponent-nu and --omega take.
std::optional<double> fitExponent(py::handle value, const char* name) {
    if (value.is_none()) {
        return std::nullopt;
    }
    if (PyBool_Check(value.ptr()) != 0 || PyNumber_Check(value.ptr()) == 0 ||
        PyComplex_Check(value.ptr()) != 0 || py::isinstance<py::str>(value)) {
        throw py::type_error(std::string(name) + " must be a float or None, not " +
                             py::str(value.get_type().attr("__name__")).cast<std::string>());
    }
    const double x = py::cast<double>(py::float_(py::reinterpret_borrow<py::object>(value)));
    if (!limits::fitExponentHolds(x)) {
        throw py::value_error(limits::refusal(name, "a number above 0 and at most 10",
                                              py::repr(py::float_(x)).cast<std::string>()));
    }
    return x;
}

py::array_t<std::uint32_t> order(py::handle n, py::handle seed, py::handle trial) {
    const int side = arguments::checked(n, "n", limits::side);
    const std::uint64_t key = arguments::checked(seed, "seed", limits::seed);
    const std::uint64_t index = arguments::checked(trial, "trial", limits::trialIndex);
    const auto cells = static_cast<std::uint64_t>(side) * static_cast<std::uint64_t>(side);
    arguments::fitsInMemory(cells * 4 + ShuffledOrder::bytes(cells),
                            "order(" + std::to_string(side) + ")");
    py::array_t<std::uint32_t> result(static_cast<py::ssize_t>(cells));
    std::uint32_t* out = result.mutable_data();
    // A chunk at a time, so that Ctrl-C stops a large order soon; a small one (a millisecond or
    // so) is drawn at once, without the watching thread's cost.
    constexpr std::uint64_t chunk = std::uint64_t{1} << 16;
    const auto draw = [&](const std::atomic<bool>* cancel) {
        ShuffledOrder shuffled = trialOrder(side, key, index);
        for (std::uint64_t k = 0; k < cells && (cancel == nullptr || !*cancel); k += chunk) {
            const auto m = static_cast<std::uint32_t>(std::min(chunk, cells - k));
            shuffled.fill(m, out + k);
        }
        return true;
    };
    if (cells <= 2 * chunk) {
        const py::gil_scoped_release free;
        draw(nullptr);
    } else {
        interruptible(draw);
    }
    return result;
}

// Trial `trial`'s configuration at p, as cluster_sizes() samples it: the first
// snapshotOpenSites() cells of the trial's order open; each open cell labelled by its cluster
// (0, 1, ... in the order of each cluster's first cell, row by row), -1 for a closed one.
py::array_t<std::int32_t> labels(py::handle n, py::handle seed, py::handle trial, py::handle p,
                                 py::handle boundary) {
    const int side = arguments::checked(n, "n", limits::side);
    const std::uint64_t key = arguments::checked(seed, "seed", limits::seed);
    const std::uint64_t index = arguments::checked(trial, "trial", limits::trialIndex);
    const std::vector<double> ps = arguments::pValues(p, "p");
    if (ps.size() != 1) {
        throw py::value_error("p must be one value for labels(), not " + std::to_string(ps.size()));
    }
    const Boundary edges = arguments::boundary(boundary);
    const auto cells = static_cast<std::int64_t>(side) * side;
    arguments::fitsInMemory(static_cast<std::uint64_t>(cells) * 12 +
                                ShuffledOrder::bytes(static_cast<std::uint64_t>(cells)),
                            "labels(" + std::to_string(side) + ")");
    py::array_t<std::int32_t> out({static_cast<py::ssize_t>(side), static_cast<py::ssize_t>(side)});
    std::int32_t* label = out.mutable_data();
    interruptible([&](const std::atomic<bool>* cancel) {
        const std::uint64_t trialKeyOf =
            trialKey(key, index, latticeShape(side, LatticeKind::square, Model::site, edges));
        const std::int64_t open = snapshotOpenSites(trialKeyOf, 0, cells, ps.front());
        ShuffledOrder order(static_cast<std::uint32_t>(cells));
        order.restart(trialKeyOf);
        // A chunk at a time, and the search below a cell at a time, so that Ctrl-C stops a
        // huge grid soon (a giant cluster is one search, and first touching gigabytes of
        // memory takes seconds).
        constexpr std::int64_t chunk = std::int64_t{1} << 16;
        const auto stopped = [&] { return cancel != nullptr && *cancel; };
        for (std::int64_t k = 0; k < cells && !stopped(); k += chunk) {
            std::fill(label + k, label + std::min(cells, k + chunk), -1);
        }
        std::vector<std::uint32_t> cellsOpened(static_cast<std::size_t>(chunk));
        for (std::int64_t k = 0; k < open && !stopped(); k += chunk) {
            const auto m = static_cast<std::uint32_t>(std::min(chunk, open - k));
            order.fill(m, cellsOpened.data());
            for (std::uint32_t i = 0; i < m; ++i) {
                label[cellsOpened[i]] = 0;
            }
        }
        std::int64_t visited = 0;
        // A breadth-first search from each unlabelled open cell, row by row.
        std::vector<std::int64_t> queue;
        std::int32_t next = 0;
        for (std::int64_t start = 0; start < cells && !stopped(); ++start) {
            if (label[start] != 0) {
                continue;
            }
            // 0 marks open and unlabelled; labels are kept shifted by one until the end.
            label[start] = ++next;
            queue.assign(1, start);
            for (std::size_t q = 0; q < queue.size(); ++q) {
                if (++visited % chunk == 0 && stopped()) {
                    return true;
                }
                const std::int64_t at = queue[q];
                const std::int64_t r = at / side;
                const std::int64_t c = at % side;
                const auto reach = [&](std::int64_t rr, std::int64_t cc) {
                    if (edges == Boundary::periodic) {
                        rr = (rr + side) % side;
                        cc = (cc + side) % side;
                    } else if (rr < 0 || rr >= side || cc < 0 || cc >= side) {
                        return;
                    }
                    const std::int64_t to = rr * side + cc;
                    if (label[to] == 0) {
                        label[to] = next;
                        queue.push_back(to);
                    }
                };
                reach(r - 1, c);
                reach(r + 1, c);
                reach(r, c - 1);
                reach(r, c + 1);
            }
        }
        for (std::int64_t k = 0; k < cells && !(k % chunk == 0 && stopped()); ++k) {
            if (label[k] > 0) {
                --label[k];
            }
        }
        return true;
    });
    return out;
}

py::dict estimatePc(py::handle sizes, py::handle trials, py::handle seed, py::handle threads,
                    py::handle groups, py::handle fitCorrection, py::handle exponentNu,
                    py::handle omega, py::object progress) {
    const std::vector<std::int64_t> ns =
        arguments::wholeList(sizes, "sizes", {1, limits::side.high}, limits::maxSizes);
    std::vector<std::int64_t> counts;
    if (py::isinstance<py::str>(trials) || py::isinstance<py::bytes>(trials)) {
        throw py::type_error("trials must be an int or a sequence of ints, one a size, not " +
                             std::string(py::isinstance<py::str>(trials) ? "str" : "bytes"));
    }
    if (PySequence_Check(trials.ptr()) != 0) {
        counts = arguments::wholeList(trials, "trials", limits::trials, limits::maxSizes);
        if (counts.size() != ns.size()) {
            throw py::value_error("trials must list one count a size (" +
                                  std::to_string(ns.size()) + "), not " +
                                  std::to_string(counts.size()));
        }
    } else {
        counts.assign(ns.size(), arguments::checked(trials, "trials", limits::trials));
    }
    const std::vector<int> sides(ns.begin(), ns.end());
    if (const auto repeated = limits::repeatedSize(sides)) {
        throw py::value_error(limits::repeatedSizeRefusal("sizes", sides, *repeated));
    }
    const bool correction = arguments::flag(fitCorrection, "fit_correction");
    if (ns.size() < (correction ? 3U : 2U)) {
        throw py::value_error(std::string("sizes must hold ") + (correction ? "three" : "two") +
                              " or more different sizes" +
                              (correction ? " with fit_correction=True" : ""));
    }
    for (std::size_t i = 0; i < counts.size(); ++i) {
        if (counts[i] < limits::jackknifeGroups.low) {
            throw py::value_error("trials must be " + std::to_string(limits::jackknifeGroups.low) +
                                  " or more of each size, for the jackknife over groups of them, "
                                  "not " +
                                  std::to_string(counts[i]) + " of n = " + std::to_string(ns[i]));
        }
    }
    const int g = arguments::checked(groups, "groups", limits::jackknifeGroups);
    FitExponents exponents = defaultExponents(LatticeKind::square);
    if (const auto nu = fitExponent(exponentNu, "exponent_nu")) {
        exponents.inverseNu = 1 / *nu;
    }
    if (const auto w = fitExponent(omega, "omega")) {
        exponents.omega = *w;
    }
    const std::uint64_t key = arguments::checked(seed, "seed", limits::seed);
    const std::optional<int> asked = arguments::threads(threads);
    std::int64_t total = 0;
    for (const std::int64_t c : counts) {
        total += c;
    }
    Progress counted(std::move(progress), total);
    std::vector<StudyResult> results;
    std::vector<StudySettings> settings;
    double seconds = 0;
    std::vector<double> sizeSeconds;
    for (std::size_t i = 0; i < ns.size(); ++i) {
        StudySettings s;
        s.n = static_cast<int>(ns[i]);
        s.trials = counts[i];
        s.seed = key;
        s.boundary = Boundary::periodic;
        explorer::chooseThreads(s, asked);
        const auto start = std::chrono::steady_clock::now();
        counted.done = 0;
        results.push_back(explorer::runInterruptible(s, &counted));
        counted.base += s.trials;
        counted.shown = -1;
        sizeSeconds.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        seconds += sizeSeconds.back();
        settings.push_back(s);
    }
    std::vector<std::pair<int, const StudyResult*>> runs;
    for (std::size_t i = 0; i < ns.size(); ++i) {
        runs.emplace_back(static_cast<int>(ns[i]), &results[i]);
    }
    const ThresholdEstimate e =
        estimateOnTorus(LatticeKind::square, Model::site, runs, g, correction, exponents);
    // The command's JSON of the same run: each size's summary, then the estimate.
    stats::Report report;
    report.seconds = seconds;
    stats::RunDescription description = explorer::describe(settings.front(), false, false);
    description.sizes.assign(sides.begin(), sides.end());
    description.trials = *std::max_element(counts.begin(), counts.end());
    description.sizeTrials = counts;
    description.n = *std::max_element(sides.begin(), sides.end());
    for (std::size_t i = 0; i < ns.size(); ++i) {
        report.sizes.push_back(
            explorer::sizeRunOf(settings[i], results[i], false, sizeSeconds[i], nullptr));
    }
    report.estimate = e;
    py::dict d = crossingsDict(e);
    d["json"] = explorer::jsonOf(description, report);
    d["groups"] = e.groups;
    d["fit_error"] = e.fitError ? py::object(py::float_(*e.fitError)) : py::none();
    d["slope"] = e.slope ? py::object(py::float_(*e.slope)) : py::none();
    d["correction"] = e.correction ? py::object(py::float_(*e.correction)) : py::none();
    py::dict checks;
    for (const CrossingFit& check : e.checks) {
        checks[py::str(check.observable)] = crossingsDict(check);
    }
    d["checks"] = checks;
    d["warning"] = e.warning ? py::object(py::str(*e.warning)) : py::none();
    return d;
}

py::list clusterSizes(py::handle n, py::handle trials, py::handle seed, py::handle threads,
                      py::handle p, py::handle boundary, py::handle firstTrial, py::handle tauRange,
                      py::handle lattice, py::handle model) {
    StudySettings s;
    s.lattice = arguments::lattice(lattice);
    s.model = arguments::model(model);
    if (const auto refused =
            limits::clusterLatticeRefusal(s.lattice, s.model, "lattice= and model=")) {
        throw py::value_error(*refused);
    }
    s.boundary = arguments::boundary(boundary);
    s.n = arguments::side(n, s.lattice, s.model, s.boundary);
    s.trials = arguments::checked(trials, "trials", limits::trials);
    s.seed = arguments::checked(seed, "seed", limits::seed);
    s.firstTrial = arguments::checked(firstTrial, "first_trial", limits::firstTrial);
    TauWindow window;
    if (!tauRange.is_none()) {
        const limits::TauRange range = arguments::tauRange(tauRange);
        window = {range.from, range.to};
    }
    const std::vector<double> ps = !p.is_none() ? arguments::pValues(p, "p")
                                   : s.lattice == LatticeKind::square && s.model == Model::site
                                       ? std::vector<double>{stats::snapshotThreshold}
                                       : std::vector<double>{knownThreshold(s.lattice, s.model)};
    const std::optional<int> asked = arguments::threads(threads);
    // The snapshots' sums are the run's, whatever its threads: a thousand p take gigabytes.
    const std::uint64_t sums = clusterSumsBytes(s.trials, ps.size());
    arguments::fitsInMemory(sums + clusterTrialBytes(s.n, s.lattice, s.model),
                            "cluster_sizes() at " + std::to_string(ps.size()) + " p");
    stats::ThreadDemand demand;
    demand.asked = asked;
    demand.trials = s.trials;
    demand.perThread = clusterTrialBytes(s.n, s.lattice, s.model);
    demand.results = static_cast<std::uint64_t>(s.trials) * sizeof(int);
    demand.shared = demand.results + sums;
    demand.grid = explorer::shape(s);
    demand.with = " with the cluster snapshots at " + std::to_string(ps.size()) + " p";
    const ClusterSettings settings{
        s.n,        s.trials,  s.seed, arguments::threadsFor(demand), s.firstTrial, ps,
        s.boundary, s.lattice, s.model};
    const std::vector<ClusterSnapshot> snapshots = interruptible(
        [&](const std::atomic<bool>* cancel) { return sampleClusters(settings, cancel); });
    // Each snapshot's JSON as the command writes it under "cluster_sizes".
    stats::SizeRun run;
    run.clusters = snapshots;
    for (const ClusterSnapshot& c : snapshots) {
        run.tau.push_back(fitTaus(c, window));
    }
    const nlohmann::ordered_json written = stats::clusterJson(run);
    py::list out;
    for (std::size_t k = 0; k < snapshots.size(); ++k) {
        const ClusterSnapshot& c = snapshots[k];
        std::vector<std::int64_t> from;
        std::vector<std::int64_t> to;
        std::vector<std::int64_t> clusters;
        std::vector<double> perSite;
        std::vector<double> perSiteError;
        std::vector<double> radius;
        std::vector<double> radiusError;
        for (const SizeBin& bin : c.bins) {
            from.push_back(bin.from);
            to.push_back(bin.to);
            clusters.push_back(bin.clusters);
            perSite.push_back(bin.perSite.mean);
            perSiteError.push_back(bin.perSite.error);
            radius.push_back(bin.radius.mean);
            radiusError.push_back(bin.radius.error);
        }
        py::dict d;
        d["p"] = c.p;
        d["from"] = array(from);
        d["to"] = array(to);
        d["n_s"] = array(perSite);
        d["n_s_error"] = array(perSiteError);
        d["clusters"] = array(clusters);
        d["largest_mass"] = c.largestMass.mean;
        d["largest_mass_error"] = c.largestMass.error;
        if (c.radii) {
            d["radius_of_gyration"] = array(radius);
            d["radius_of_gyration_error"] = array(radiusError);
            d["largest_radius_of_gyration"] = c.largestRadius.mean;
            d["largest_radius_of_gyration_error"] = c.largestRadius.error;
        }
        d["tau"] = fitDict(run.tau[k].plain);
        d["json"] = written[k].dump();
        out.append(d);
    }
    return out;
}

}  // namespace

void bindResearch(py::module_& m) {
    m.def("order", &order, py::arg("n"), py::arg("seed") = limits::defaultSeed,
          py::arg("trial") = 0, docs::order);
    m.def("labels", &labels, py::arg("n"), py::arg("seed"), py::arg("trial"), py::arg("p"),
          py::arg("boundary") = "open", docs::labels);
    m.def("estimate_pc", &estimatePc, py::arg("sizes"), py::arg("trials"),
          py::arg("seed") = limits::defaultSeed, py::arg("threads") = py::none(),
          py::arg("groups") = defaultJackknifeGroups, py::arg("fit_correction") = false,
          py::arg("exponent_nu") = py::none(), py::arg("omega") = py::none(),
          py::arg("progress") = py::none(), docs::estimatePc);
    m.def("cluster_sizes", &clusterSizes, py::arg("n"), py::arg("trials"),
          py::arg("seed") = limits::defaultSeed, py::arg("threads") = py::none(),
          py::arg("p") = py::none(), py::arg("boundary") = "open", py::arg("first_trial") = 0,
          py::arg("tau_range") = py::none(), py::arg("lattice") = "square",
          py::arg("model") = "site", docs::clusterSizes);
}
