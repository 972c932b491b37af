#include "Exact.h"

#include "Arguments.h"
#include "ExactDocs.h"
#include "Explorer.h"
#include "Interruptible.h"

#include "arguments/Limits.h"
#include "exact/ExactFigures.h"
#include "exact/ExactRun.h"
#include "explorer/stats/Resources.h"

#include <pybind11/numpy.h>

#include <algorithm>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace py = pybind11;

namespace {

py::dict exact(py::handle n, py::handle boundary, py::handle p, py::handle threads,
               py::handle latticeName, py::handle modelName) {
    const Boundary chosen = arguments::boundary(boundary);
    const bool periodic = chosen == Boundary::periodic;
    const LatticeKind lattice = arguments::lattice(latticeName);
    const Model model = arguments::model(modelName);
    if (const auto refused =
            limits::exactLatticeRefusal(lattice, model, chosen, "lattice= and model=")) {
        throw py::value_error(*refused);
    }
    const int side = arguments::checked(n, "n", limits::exactSides(lattice, model, chosen));
    std::vector<double> ps;
    if (p.is_none()) {
        ps.reserve(limits::defaultPoints);
        for (int i = 0; i < limits::defaultPoints; ++i) {
            ps.push_back(static_cast<double>(i) / (limits::defaultPoints - 1));
        }
    } else {
        ps = arguments::pValues(p, "p");
    }
    const int workers = arguments::threads(threads).value_or(0);  // 0: the hardware's
    // The counting threads' stacks and arenas, and the thread the call runs on so that Ctrl-C
    // is heard, come out of what the counts may take, as percolation-exact takes them: without
    // them 16 x 16 passed this check under a limit and failed 87 s later.
    // By default, as there, no more threads than leave the counts half of the memory.
    const bool squareSites = lattice == LatticeKind::square && model == Model::site;
    const std::uint64_t free = stats::availableMemory();
    const std::uint64_t perThread = arguments::threadsOverhead(1);
    const int hardware = static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
    int counting = workers > 0 ? std::min(workers, hardware) : hardware;
    if (workers == 0 && perThread > 0) {
        counting = static_cast<int>(std::clamp<std::uint64_t>(
            free / 2 / perThread, 1, static_cast<std::uint64_t>(counting)));
    }
    const std::uint64_t overhead = arguments::threadsOverhead((squareSites ? counting : 1) + 1);
    const std::uint64_t memory = free > overhead ? free - overhead : 0;
    if (const auto refusal = exactMemoryRefusal(lattice, model, side, periodic, memory)) {
        PyErr_SetString(PyExc_MemoryError, refusal->c_str());
        throw py::error_already_set();
    }
    struct Result {
        SpanningCounts counts;
        ExactFigures figures;
        std::vector<std::pair<double, double>> curve;
    };
    Result result;
    try {
        result = interruptible([&](const std::atomic<bool>* cancel) {
            Result r;
            r.counts = exactCounts(lattice, model, side, periodic, memory, counting, cancel);
            r.figures = exactFigures(r.counts);
            r.curve = exactCurve(r.figures, ps);
            return r;
        });
    } catch (const ExactMemoryExceeded& e) {
        PyErr_SetString(PyExc_MemoryError, e.what());
        throw py::error_already_set();
    }
    const SpanningCounts& counts = result.counts;
    const ExactFigures& figures = result.figures;
    const std::vector<std::pair<double, double>>& curve = result.curve;
    // Python's ints hold the counts whole: from N = 8 they pass 64 bits.
    py::list spanning;
    for (const BigCount& count : counts.spanning) {
        spanning.append(py::int_(py::str(count.decimal())));
    }
    std::vector<double> r;
    r.reserve(curve.size());
    for (const auto& point : curve) {
        r.push_back(point.second);
    }
    py::dict d;
    d["n"] = side;
    d["lattice"] = ::latticeName(lattice);
    d["model"] = ::modelName(model);
    d["boundary"] = periodic ? "periodic" : "open";
    d["cells"] = side * side;
    d["elements"] = counts.spanning.size() - 1;
    d["spanning"] = spanning;
    d["mean"] = figures.meanThreshold;
    d["stddev"] = figures.stddev;
    d["p"] = explorer::array(ps);
    d["curve"] = explorer::array(r);
    d["states"] = counts.largestStateCount;
    return d;
}

}  // namespace

void bindExact(py::module_& m) {
    m.def("exact", &exact, py::arg("n"), py::arg("boundary") = "open", py::arg("p") = py::none(),
          py::arg("threads") = py::none(), py::arg("lattice") = "square", py::arg("model") = "site",
          docs::exact);
}
