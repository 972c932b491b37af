// The explorer's trial loop on a 512 x 512 grid: the project's grid and structure against the
// same loop on a flat cell array and the minimal structure, with the same opening orders; and
// trials per second on all hardware threads against one.

#include "MinimalUnionFind.h"
#include "core/Percolation.h"
#include "engine/Sweep.h"
#include "engine/ThresholdTrials.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

constexpr int side = 512;
constexpr std::uint64_t seed = 1;

// Trial `index` of `seed`, as TrialRunner runs it, written for the minimal structure.
int minimalTrial(int n, std::uint64_t index) {
    const int cells = n * n;
    const int top = cells;
    const int bottom = cells + 1;
    MinimalUnionFind uf(cells + 2);
    std::vector<unsigned char> open(static_cast<std::size_t>(cells), 0);
    for (int c = 0; c < n; ++c) {
        uf.unite(top, c);
        uf.unite(bottom, (n - 1) * n + c);
    }
    ShuffledOrder order(static_cast<std::uint32_t>(cells));
    order.restart(trialKey(seed, index, latticeShape(n)));
    for (int opened = 0; opened < cells; ++opened) {
        const auto cell = static_cast<int>(order.next());
        const int row = cell / n;
        const int col = cell % n;
        open[cell] = 1;
        if (row > 0 && open[cell - n]) {
            uf.unite(cell - n, cell);
        }
        if (row < n - 1 && open[cell + n]) {
            uf.unite(cell + n, cell);
        }
        if (col > 0 && open[cell - 1]) {
            uf.unite(cell - 1, cell);
        }
        if (col < n - 1 && open[cell + 1]) {
            uf.unite(cell + 1, cell);
        }
        if (uf.connected(top, bottom)) {
            return opened + 1;
        }
    }
    return cells;
}

// The explorer's loop before its own engine: the console's grid, asked after every opening.
int consoleGridTrial(int n, std::uint64_t index) {
    Percolation grid(n, false, true);
    const int cells = n * n;
    ShuffledOrder order(static_cast<std::uint32_t>(cells));
    order.restart(trialKey(seed, index, latticeShape(n)));
    for (int opened = 0; opened < cells; ++opened) {
        const auto cell = static_cast<int>(order.next());
        grid.doOpen(cell / n, cell % n);
        if (grid.percolates()) {
            return opened + 1;
        }
    }
    return cells;
}

// The torus engine run to its first wrap in both directions, as the periodic explorer runs it.
int periodicTrial(int n, std::uint64_t index) {
    PeriodicSweep sweep(n);
    const auto cells = static_cast<std::uint32_t>(n) * static_cast<std::uint32_t>(n);
    ShuffledOrder order(cells);
    order.restart(trialKey(seed, index,
                           latticeShape(n, LatticeKind::square, Model::site, Boundary::periodic)));
    int seen = 0;
    std::uint32_t wrapped = cells;
    sweepInOrder(sweep, order, [&](std::uint32_t site, std::uint32_t opened) {
        seen |= sweep.open(static_cast<std::int32_t>(site));
        if (seen == (PeriodicSweep::horizontal | PeriodicSweep::vertical)) {
            wrapped = opened;
            return false;
        }
        return true;
    });
    return static_cast<int>(wrapped);
}

template <int (*trial)(int, std::uint64_t)>
void trialLoop(benchmark::State& state) {
    std::uint64_t index = 0;
    std::int64_t opened = 0;
    for (auto _ : state) {
        opened += trial(side, index++ % 16);
    }
    state.counters["sites"] = benchmark::Counter(
        static_cast<double>(opened), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

int ourTrial(int n, std::uint64_t index) {
    return TrialRunner(n).run(seed, index);
}

void trialLoopOurs(benchmark::State& state) {
    trialLoop<ourTrial>(state);
}

void trialLoopMinimal(benchmark::State& state) {
    trialLoop<minimalTrial>(state);
}

void trialLoopConsoleGrid(benchmark::State& state) {
    trialLoop<consoleGridTrial>(state);
}

void trialLoopPeriodic(benchmark::State& state) {
    trialLoop<periodicTrial>(state);
}

// One iteration: a batch of trials, 64 per thread (about 0.23 s at 512), so that the last
// trials to finish leave little of the batch with idle threads: with 16 a thread, the idle
// tail was 2.7 % of an iteration, where the reference processes it is set against run
// without pause for seconds, as a run of many trials does.
constexpr int trialsPerThread = 64;

void trialsOnThreads(benchmark::State& state) {
    const auto threads = static_cast<int>(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            runTrials({side, std::int64_t{trialsPerThread} * threads, 3, threads}));
    }
    state.SetItemsProcessed(state.iterations() * trialsPerThread * threads);
}

int hardwareThreads() {
    return static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
}

}  // namespace

BENCHMARK(trialLoopOurs)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(trialLoopMinimal)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(trialLoopConsoleGrid)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(trialLoopPeriodic)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(trialsOnThreads)
    ->Arg(1)
    ->Arg(hardwareThreads())
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3);
