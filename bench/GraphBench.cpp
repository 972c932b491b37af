// Percolation on a graph per opened edge, one thread: a 10^6-node Erdős–Rényi graph of mean
// degree 4, every edge opened with the curves' observables, against the square lattice's
// bonds at 1024 x 1024 with its observables (each element opened to p = 1 in both).

#include "arguments/GraphLimits.h"
#include "base/Binomial.h"
#include "engine/Lattice.h"
#include "engine/Study.h"
#include "graph/Generators.h"
#include "graph/GraphStudy.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

void graphBonds(benchmark::State& state) {
    const Graph graph = generateGraph(*limits::checkGenerator("er:1000000:4"), 1);
    GraphSettings s;
    s.model = Model::bond;
    s.trials = 1;
    s.threads = 1;
    s.ps = evenGrid(101);
    std::int64_t opened = 0;
    for (auto _ : state) {
        s.firstTrial = static_cast<std::uint64_t>(opened);
        runGraphTrials(graph, s);
        opened += static_cast<std::int64_t>(graph.edges());
    }
    state.counters["edges"] = benchmark::Counter(
        static_cast<double>(opened), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void latticeBondsObserved(benchmark::State& state) {
    StudySettings s;
    s.n = 1024;
    s.trials = 1;
    s.threads = 1;
    s.model = Model::bond;
    s.observables = true;
    s.points = 101;
    const std::int64_t bonds = elementCount(LatticeKind::square, Model::bond, Boundary::open, s.n);
    std::int64_t opened = 0;
    for (auto _ : state) {
        s.firstTrial = static_cast<std::uint64_t>(opened);
        runStudy(s);
        opened += bonds;
    }
    state.counters["bonds"] = benchmark::Counter(
        static_cast<double>(opened), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(graphBonds)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(latticeBondsObserved)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
