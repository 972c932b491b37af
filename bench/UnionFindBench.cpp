// N random unify calls then N random connectivity queries, compression on: the project's
// structure against Boost's disjoint_sets_with_storage and the minimal single-array structure.

#include "MinimalUnionFind.h"
#include "base/Random.h"
#include "core/UnionFind.h"

#include <benchmark/benchmark.h>
#include <boost/pending/disjoint_sets.hpp>

#include <cstdint>
#include <vector>

namespace {

// Makes 4n ids from 0 to n - 1, read as pairs: the first n pairs to join, the other n to query.
// Seeding with n gives each structure the same ids at the same size. The reference is to shared
// storage, which a call with another n overwrites.
const std::vector<int>& randomIds(int n) {
    static std::vector<int> ids;
    static int made = 0;
    if (made != n) {
        SplitMix64 random(n);
        ids.resize(4 * static_cast<std::size_t>(n));
        for (int& id : ids) {
            id = static_cast<int>(random.below(static_cast<std::uint32_t>(n)));
        }
        made = n;
    }
    return ids;
}

template <typename Structure, typename Unite, typename Connected>
void run(benchmark::State& state, Unite unite, Connected connected) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<int>& ids = randomIds(n);
    for (auto _ : state) {
        state.PauseTiming();
        Structure s(n);
        state.ResumeTiming();
        const int* id = ids.data();
        // The pointer runs on from this loop into the next: with n = 4, the joins read ids 0 to 7
        // and the queries ids 8 to 15.
        for (int i = 0; i < n; ++i, id += 2) {
            unite(s, id[0], id[1]);
        }
        int joined = 0;
        for (int i = 0; i < n; ++i, id += 2) {
            joined += connected(s, id[0], id[1]) ? 1 : 0;
        }
        // Without a use of the count, the optimizer could drop the queries.
        benchmark::DoNotOptimize(joined);
    }
    state.SetItemsProcessed(state.iterations() * 2 * n);
}

struct Ours : UnionFind {
    explicit Ours(int n) : UnionFind(n, false, true) {}
};

// Starts with the ids 0 to n - 1 each in a set of its own, as the random ids need.
struct Boost : boost::disjoint_sets_with_storage<> {
    explicit Boost(int n) : boost::disjoint_sets_with_storage<>(static_cast<std::size_t>(n)) {}
};

void unionFindOurs(benchmark::State& state) {
    run<Ours>(
        state, [](Ours& s, int a, int b) { s.unify(a, b); },
        [](Ours& s, int a, int b) { return s.isConnected(a, b); });
}

// Two ids are connected when their sets have the same representative; find_set may shorten paths,
// hence the non-const reference.
void unionFindBoost(benchmark::State& state) {
    run<Boost>(
        state, [](Boost& s, int a, int b) { s.union_set(a, b); },
        [](Boost& s, int a, int b) { return s.find_set(a) == s.find_set(b); });
}

void unionFindMinimal(benchmark::State& state) {
    run<MinimalUnionFind>(
        state, [](MinimalUnionFind& s, int a, int b) { s.unite(a, b); },
        [](MinimalUnionFind& s, int a, int b) { return s.connected(a, b); });
}

}  // namespace

BENCHMARK(unionFindOurs)->Arg(1 << 20)->Arg(1 << 24)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(unionFindBoost)->Arg(1 << 20)->Arg(1 << 24)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(unionFindMinimal)
    ->Arg(1 << 20)
    ->Arg(1 << 24)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
