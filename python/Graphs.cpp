// percolation-graph's trials for Python: a graph given as its edges' two ends, every argument
// checked by the same table as the command's, the command's JSON beside the arrays.
#include "Graphs.h"

#include "Arguments.h"
#include "Explorer.h"
#include "Interruptible.h"

#include "arguments/GraphLimits.h"
#include "base/Binomial.h"
#include "graph/Graph.h"
#include "graph/GraphReport.h"
#include "graph/GraphStudy.h"
#include "writers/GraphWriter.h"

#include <pybind11/numpy.h>

#include <chrono>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace py = pybind11;

namespace {

using explorer::array;

// An edge end array: one-dimensional, whole numbers from 0 to nodes - 1.
std::vector<std::uint32_t> ends(py::handle value, const char* name, std::uint64_t nodes) {
    const auto a =
        py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>::ensure(value);
    if (!a || a.ndim() != 1) {
        throw py::value_error(std::string(name) + " must be a one-dimensional array of ints");
    }
    std::vector<std::uint32_t> out(static_cast<std::size_t>(a.size()));
    const std::int64_t* data = a.data();
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (data[i] < 0 || static_cast<std::uint64_t>(data[i]) >= nodes) {
            throw py::value_error("edge " + std::to_string(i) + " joins node " +
                                  std::to_string(data[i]) + ", not one of the " +
                                  std::to_string(nodes) + " nodes 0 to " +
                                  std::to_string(nodes - 1));
        }
        out[i] = static_cast<std::uint32_t>(data[i]);
    }
    return out;
}

std::vector<double> estimates(const std::vector<Estimate>& values, bool errors) {
    std::vector<double> out;
    out.reserve(values.size());
    for (const Estimate& e : values) {
        out.push_back(errors ? e.error : e.mean);
    }
    return out;
}

py::dict graphTrials(py::handle from, py::handle to, py::handle nodes, py::handle trials,
                     py::handle seed, py::handle threads, py::handle model, py::handle order,
                     py::handle points, py::handle p, py::handle selfLoops, py::handle repeats,
                     py::handle source, py::object progress) {
    const std::uint32_t n =
        arguments::checked(nodes, "nodes", limits::Whole<std::uint32_t>{1, maxGraphNodes});
    GraphSettings s;
    s.trials = arguments::checked(trials, "trials", limits::trials);
    s.seed = arguments::checked(seed, "seed", limits::seed);
    s.model = arguments::model(model);
    if (!p.is_none() && !points.is_none()) {
        throw py::value_error("p= and points= do not go together: p= gives the p themselves");
    }
    s.ps = p.is_none()
               ? evenGrid(points.is_none() ? limits::defaultPoints
                                           : arguments::checked(points, "points", limits::points))
               : arguments::pValues(p, "p");
    EdgePolicy policy;
    policy.keepSelfLoops = arguments::flag(selfLoops, "self_loops");
    policy.keepRepeats = arguments::flag(repeats, "repeated_edges");
    std::string orderName = "scores";
    if (py::isinstance<py::str>(order)) {
        orderName = order.cast<std::string>();
        const auto named = limits::checkGraphOrderName(orderName);
        if (!named) {
            throw py::value_error(limits::refusal("order",
                                                  "'uniform', 'degree', "
                                                  "'adaptive-degree' or an array of "
                                                  "scores",
                                                  "'" + orderName + "'"));
        }
        s.order = *named;
    } else {
        s.order = limits::GraphOrder::scores;
        const auto given =
            py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(order);
        if (!given || given.ndim() != 1) {
            throw py::value_error("order must be a name or a one-dimensional array of scores");
        }
        s.scores.assign(given.data(), given.data() + given.size());
        for (const double score : s.scores) {
            if (!std::isfinite(score)) {
                throw py::value_error("order's scores must be finite numbers");
            }
        }
    }
    if (s.order == limits::GraphOrder::adaptiveDegree && s.model == Model::bond) {
        throw py::value_error("order='adaptive-degree' removes nodes: it is for model='site'");
    }
    Graph graph =
        graphOf(n, ends(from, "edges' first ends", n), ends(to, "edges' second ends", n), policy);
    if (graph.edges() == 0 && s.model == Model::bond) {
        throw py::value_error("the graph has no edge for bond percolation to open");
    }
    if (s.model == Model::site) {
        graph.adjacency();
    }
    const std::int64_t elements = s.model == Model::site ? std::int64_t{graph.nodes}
                                                         : static_cast<std::int64_t>(graph.edges());
    if (s.order == limits::GraphOrder::scores &&
        static_cast<std::int64_t>(s.scores.size()) != elements) {
        throw py::value_error("order must hold one score a" +
                              std::string(s.model == Model::site ? " node (" : "n edge (") +
                              std::to_string(elements) + "), not " +
                              std::to_string(s.scores.size()));
    }
    stats::ThreadDemand demand;
    demand.asked = arguments::threads(threads);
    demand.trials = s.trials;
    demand.perThread = graphTrialBytes(graph, s);
    demand.shared = graphSharedBytes(graph, s);
    demand.grid = std::to_string(graph.nodes) + "-node graph's";
    s.threads = arguments::threadsFor(demand);

    Progress counted(std::move(progress), s.trials);
    const auto start = std::chrono::steady_clock::now();
    const GraphCurve curve = interruptible(
        [&](const std::atomic<bool>* cancel) {
            return runGraphTrials(graph, s, &counted.done, cancel);
        },
        &counted);
    GraphReport report;
    report.source = source.cast<std::string>();
    report.format = "Python";
    report.nodes = graph.nodes;
    report.edges = graph.edges();
    report.selfLoopsDropped = graph.selfLoopsDropped;
    report.repeatsDropped = graph.repeatsDropped;
    report.graphBytes = graph.bytes();
    report.model = s.model;
    report.trials = s.trials;
    report.seed = s.seed;
    report.threads = s.threads;
    report.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    report.runs.push_back({orderName, curve});
    std::ostringstream json;
    writeGraphJson(json, report);

    py::dict out;
    std::string text = json.str();
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    out["json"] = text;
    out["nodes"] = graph.nodes;
    out["edges"] = graph.edges();
    out["self_loops_dropped"] = graph.selfLoopsDropped;
    out["repeated_edges_dropped"] = graph.repeatsDropped;
    out["threads"] = s.threads;
    out["p"] = array(curve.p);
    out["S"] = array(estimates(curve.largest, false));
    out["S_error"] = array(estimates(curve.largest, true));
    out["second"] = array(estimates(curve.second, false));
    out["second_error"] = array(estimates(curve.second, true));
    out["chi"] = array(estimates(curve.meanSize, false));
    out["chi_error"] = array(estimates(curve.meanSize, true));
    out["clusters"] = array(estimates(curve.clusters, false));
    out["clusters_error"] = array(estimates(curve.clusters, true));
    out["largest_jump"] = py::make_tuple(curve.jump.mean, curve.jump.error);
    out["chi_peak"] = py::make_tuple(curve.peak.mean, curve.peak.error);
    out["convolved"] = curve.convolved;
    return out;
}

}  // namespace

void bindGraphs(py::module_& m) {
    m.def(
        "graph_trials", &graphTrials, py::arg("from_"), py::arg("to"), py::arg("nodes"),
        py::arg("trials"), py::arg("seed"), py::arg("threads") = py::none(),
        py::arg("model") = "site", py::arg("order") = "uniform", py::arg("points") = py::none(),
        py::arg("p") = py::none(), py::arg("self_loops") = false, py::arg("repeated_edges") = false,
        py::arg("source") = "edges", py::arg("progress") = py::none(),
        R"(graph_trials(from_, to, nodes, trials, seed, threads=None, model='site', order='uniform', points=None, p=None, self_loops=False, repeated_edges=False, source='edges', progress=None)
--

The compiled core of percolation.graph_percolation(), which checks every argument; the
package's own function calls it, and its docstring says what it takes.
)");
}
