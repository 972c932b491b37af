// The explorer's sweep per opened site at sizes from 512 to 8192, against a reference: the
// minimal single-array sweep on huge pages with prefetching, its order shuffled into memory
// before the clock starts (a floor for any loop that draws its order as it goes).

#include <benchmark/benchmark.h>
#include "BaselineSweep.h"
#include "ReferenceSweep.h"
#include "base/Random.h"
#include "engine/Sweep.h"
#include "engine/ThresholdTrials.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

void sweepReference(benchmark::State& state) {
    const auto side = static_cast<std::uint32_t>(state.range(0));
    ReferenceSweep sweep(side);
    SplitMix64 random(5);
    std::int64_t opened = 0;
    for (auto _ : state) {
        state.PauseTiming();
        sweep.shuffle(random);
        state.ResumeTiming();
        opened += sweep.run();
    }
    state.counters["sites"] = benchmark::Counter(
        static_cast<double>(opened), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void sweepOurs(benchmark::State& state) {
    const auto side = static_cast<int>(state.range(0));
    TrialRunner runner(side);
    std::uint64_t index = 0;
    std::int64_t opened = 0;
    for (auto _ : state) {
        opened += runner.run(5, index++);
    }
    state.counters["sites"] = benchmark::Counter(
        static_cast<double>(opened), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Our sweep fed its orders from memory, as the reference reads its own: what the engine costs
// without drawing the order. 16 orders computed before the clock starts, used in turn.
void sweepStoredOrder(benchmark::State& state) {
    const auto side = static_cast<std::uint32_t>(state.range(0));
    const std::uint32_t cells = side * side;
    constexpr int stored = 16;
    std::vector<std::uint32_t> orders(std::size_t{cells} * stored);
    for (int i = 0; i < stored; ++i) {
        ShuffledOrder order(cells);
        order.restart(
            trialKey(5, static_cast<std::uint64_t>(i), latticeShape(static_cast<int>(side))));
        order.fill(cells, orders.data() + std::size_t{cells} * static_cast<std::size_t>(i));
    }
    // What sweepInOrder asks of an order, read from the stored ones.
    struct StoredOrder {
        const std::uint32_t* at;
        std::uint32_t cells;
        std::uint32_t size() const { return cells; }
        void fill(std::uint32_t n, std::uint32_t* out) {
            std::copy(at, at + n, out);
            at += n;
        }
    };
    OpenSweep<std::uint32_t, false> sweep(static_cast<int>(side));
    std::int64_t opened = 0;
    int next = 0;
    for (auto _ : state) {
        StoredOrder order{orders.data() + std::size_t{cells} * static_cast<std::size_t>(next),
                          cells};
        next = (next + 1) % stored;
        sweep.reset();
        std::uint32_t spanned = cells;
        sweepInOrder(sweep, order, [&](std::uint32_t site, std::uint32_t position) {
            if (sweep.open(site) == decltype(sweep)::spans) {
                spanned = position;
                return false;
            }
            return true;
        });
        opened += spanned;
    }
    state.counters["sites"] = benchmark::Counter(
        static_cast<double>(opened), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The same trials on the square lattice's site sweep as it was before the engine took a
// lattice description (BaselineSweep.h): what sweepOurs must keep up with.
void sweepBaseline(benchmark::State& state) {
    const auto side = static_cast<std::uint32_t>(state.range(0));
    baseline::OpenSweep<std::uint32_t, false> sweep(static_cast<int>(side));
    ShuffledOrder order(side * side);
    std::uint64_t index = 0;
    std::int64_t opened = 0;
    for (auto _ : state) {
        order.restart(trialKey(5, index++, latticeShape(static_cast<int>(side))));
        sweep.reset();
        std::uint32_t spanned = order.size();
        baseline::sweepInOrder(sweep, order, [&](std::uint32_t site, std::uint32_t count) {
            if (sweep.open(site)) {
                spanned = count;
                return false;
            }
            return true;
        });
        opened += spanned;
    }
    state.counters["sites"] = benchmark::Counter(
        static_cast<double>(opened), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(sweepBaseline)
    ->Arg(512)
    ->Arg(4096)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2);
BENCHMARK(sweepReference)
    ->Arg(512)
    ->Arg(4096)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2);
BENCHMARK(sweepStoredOrder)
    ->Arg(512)
    ->Arg(4096)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2);
BENCHMARK(sweepOurs)
    ->Arg(512)
    ->Arg(1024)
    ->Arg(2048)
    ->Arg(4096)
    ->Arg(8192)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2);
