#include "graph/Generators.h"

#include "base/Random.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using Kind = limits::GraphGenerator::Kind;

// A draw below `bound` (up to 2^64) from the 64-bit generator, by Lemire's method.
std::uint64_t below(Xoshiro256& random, std::uint64_t bound) {
    __uint128_t m = static_cast<__uint128_t>(random.next()) * bound;
    auto low = static_cast<std::uint64_t>(m);
    if (low < bound) {
        const std::uint64_t threshold = (0 - bound) % bound;
        while (low < threshold) {
            m = static_cast<__uint128_t>(random.next()) * bound;
            low = static_cast<std::uint64_t>(m);
        }
    }
    return static_cast<std::uint64_t>(m >> 64);
}

Graph erdosRenyi(std::uint32_t n, double meanDegree, Xoshiro256& random) {
    const auto wanted = static_cast<std::uint64_t>(std::llround(n * meanDegree / 2));
    std::vector<std::uint64_t> keys;  // low end << 32 | high end
    keys.reserve(wanted);
    // Draw the shortfall until there are M distinct pairs: each pair uniform over all of them.
    while (keys.size() < wanted) {
        const std::size_t had = keys.size();
        for (std::size_t i = had; i < wanted; ++i) {
            std::uint64_t a = below(random, n);
            std::uint64_t b = below(random, n - 1);
            b += b >= a ? 1 : 0;
            keys.push_back(std::min(a, b) << 32 | std::max(a, b));
        }
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    }
    // Sorted pairs would hand the sweep a structured list; the order of the list does not
    // change the graph, but a shuffle keeps edge numbers free of it.
    for (std::size_t i = keys.size(); i > 1; --i) {
        std::swap(keys[i - 1], keys[below(random, i)]);
    }
    std::vector<std::uint32_t> from(keys.size());
    std::vector<std::uint32_t> to(keys.size());
    for (std::size_t e = 0; e < keys.size(); ++e) {
        from[e] = static_cast<std::uint32_t>(keys[e] >> 32);
        to[e] = static_cast<std::uint32_t>(keys[e]);
    }
    return graphOf(n, std::move(from), std::move(to), EdgePolicy{});
}

// The configuration model's pairing of the stubs of these degrees.
Graph configuration(const std::vector<std::uint32_t>& degree, Xoshiro256& random) {
    std::vector<std::uint32_t> stubs;
    for (std::uint32_t v = 0; v < degree.size(); ++v) {
        stubs.insert(stubs.end(), degree[v], v);
    }
    for (std::size_t i = stubs.size(); i > 1; --i) {
        std::swap(stubs[i - 1], stubs[below(random, i)]);
    }
    std::vector<std::uint32_t> from(stubs.size() / 2);
    std::vector<std::uint32_t> to(stubs.size() / 2);
    for (std::size_t e = 0; e < from.size(); ++e) {
        from[e] = stubs[2 * e];
        to[e] = stubs[2 * e + 1];
    }
    return graphOf(static_cast<std::uint32_t>(degree.size()), std::move(from), std::move(to),
                   EdgePolicy{});
}

std::vector<std::uint32_t> powerLawDegrees(std::uint32_t n, double exponent, std::uint32_t kmin,
                                           Xoshiro256& random) {
    const auto kmax = std::max(kmin, static_cast<std::uint32_t>(std::sqrt(double(n))));
    std::vector<double> cumulative;
    double total = 0;
    for (std::uint32_t k = kmin; k <= kmax; ++k) {
        total += std::pow(double(k), -exponent);
        cumulative.push_back(total);
    }
    std::vector<std::uint32_t> degree(n);
    std::uint64_t stubs = 0;
    for (std::uint32_t& d : degree) {
        const double u = static_cast<double>(random.next() >> 11) * 0x1.0p-53 * total;
        const auto at = std::upper_bound(cumulative.begin(), cumulative.end(), u);
        d = kmin +
            static_cast<std::uint32_t>(std::min<std::ptrdiff_t>(
                at - cumulative.begin(), static_cast<std::ptrdiff_t>(cumulative.size()) - 1));
        stubs += d;
    }
    if (stubs % 2 != 0) {
        ++degree[below(random, n)];
    }
    return degree;
}

Graph squareLattice(std::uint32_t side) {
    std::vector<std::uint32_t> from;
    std::vector<std::uint32_t> to;
    const std::uint64_t edges = std::uint64_t{2} * side * (side - 1);
    from.reserve(edges);
    to.reserve(edges);
    for (std::uint32_t r = 0; r < side; ++r) {
        for (std::uint32_t c = 0; c < side; ++c) {
            const std::uint32_t v = r * side + c;
            if (c + 1 < side) {
                from.push_back(v);
                to.push_back(v + 1);
            }
            if (r + 1 < side) {
                from.push_back(v);
                to.push_back(v + side);
            }
        }
    }
    Graph graph;
    graph.nodes = side * side;
    graph.setEdges(std::move(from), std::move(to));
    return graph;
}

}  // namespace

Graph generateGraph(const limits::GraphGenerator& g, std::uint64_t seed) {
    // A stream of its own: the graph's draws never share the trials' keys.
    Xoshiro256 random(SplitMix64(seed ^ 0x6772617068ULL).next());
    switch (g.kind) {
    case Kind::erdosRenyi:
        return erdosRenyi(g.nodes, g.parameter, random);
    case Kind::regular:
        return configuration(
            std::vector<std::uint32_t>(g.nodes, static_cast<std::uint32_t>(g.parameter)), random);
    case Kind::powerLaw:
        return configuration(powerLawDegrees(g.nodes, g.parameter, g.minDegree, random), random);
    case Kind::squareLattice:
        return squareLattice(g.nodes);
    }
    return Graph{};
}
