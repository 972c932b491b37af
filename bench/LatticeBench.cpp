// The lattices' trials per opened element on one thread: each lattice and model on open
// boundaries at 512 a side (64 for the cubic lattice), as percolation-stats runs them; and the
// square lattice's torus to its first wrap both ways, on the lattice-generic engine against
// the one it replaced (BaselineSweep.h).

#include "BaselineSweep.h"
#include "engine/Study.h"
#include "engine/Sweep.h"
#include "engine/ThresholdTrials.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

// Arguments: the lattice, the model, the side.
void latticeSweep(benchmark::State& state) {
    const auto lattice = static_cast<LatticeKind>(state.range(0));
    const auto model = static_cast<Model>(state.range(1));
    TrialRunner runner(static_cast<int>(state.range(2)), lattice, model);
    std::uint64_t index = 0;
    std::int64_t opened = 0;
    for (auto _ : state) {
        opened += runner.run(5, index++);
    }
    state.counters["sites"] = benchmark::Counter(
        static_cast<double>(opened), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Site trials on the 512 x 512 torus until a cluster has wrapped both ways.
template <typename Sweep, typename Loop>
void torusTrials(benchmark::State& state, Loop loop) {
    constexpr int n = 512;
    Sweep sweep(n);
    ShuffledOrder order(n * n);
    std::uint64_t index = 0;
    std::int64_t opened = 0;
    for (auto _ : state) {
        order.restart(trialKey(
            5, index++, latticeShape(n, LatticeKind::square, Model::site, Boundary::periodic)));
        sweep.reset();
        int seen = 0;
        std::uint32_t wrapped = order.size();
        loop(sweep, order, [&](std::uint32_t site, std::uint32_t count) {
            seen |= sweep.open(static_cast<std::int32_t>(site));
            if (seen == (Sweep::horizontal | Sweep::vertical)) {
                wrapped = count;
                return false;
            }
            return true;
        });
        opened += wrapped;
    }
    state.counters["sites"] = benchmark::Counter(
        static_cast<double>(opened), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void torusOurs(benchmark::State& state) {
    torusTrials<PeriodicSweep>(state, [](auto& sweep, ShuffledOrder& order, auto visit) {
        sweepInOrder(sweep, order, visit);
    });
}

void torusBaseline(benchmark::State& state) {
    torusTrials<baseline::PeriodicSweep>(state, [](auto& sweep, ShuffledOrder& order, auto visit) {
        baseline::sweepInOrder(sweep, order, visit);
    });
}

constexpr auto square = static_cast<std::int64_t>(LatticeKind::square);
constexpr auto triangular = static_cast<std::int64_t>(LatticeKind::triangular);
constexpr auto honeycomb = static_cast<std::int64_t>(LatticeKind::honeycomb);
constexpr auto cubic = static_cast<std::int64_t>(LatticeKind::cubic);
constexpr auto site = static_cast<std::int64_t>(Model::site);
constexpr auto bond = static_cast<std::int64_t>(Model::bond);

}  // namespace

BENCHMARK(latticeSweep)
    ->Args({square, site, 512})
    ->Args({square, bond, 512})
    ->Args({triangular, site, 512})
    ->Args({triangular, bond, 512})
    ->Args({honeycomb, site, 512})
    ->Args({honeycomb, bond, 512})
    ->Args({cubic, site, 64})
    ->Args({cubic, bond, 64})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2);
BENCHMARK(torusOurs)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(torusBaseline)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
