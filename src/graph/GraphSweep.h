#pragma once

#include "graph/Graph.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

// How many clusters have each size: an array for the sizes below 2^16 and the few larger (at
// most nodes / 2^16 of them) in a sorted list, so that a thread holds 256 KiB for them rather
// than 4 bytes a node.
class SizeCounts {
public:
    static constexpr std::int64_t limit = std::int64_t{1} << 16;

    void reset() {
        small.assign(static_cast<std::size_t>(limit), 0);
        large.clear();
    }
    void set(std::int64_t size, std::uint32_t count) {  // sizes below the limit
        small[static_cast<std::size_t>(size)] = count;
    }
    void add(std::int64_t size) {
        if (size < limit) {
            ++small[static_cast<std::size_t>(size)];
        } else {
            large.insert(std::upper_bound(large.begin(), large.end(), size), size);
        }
    }
    void remove(std::int64_t size) {
        if (size < limit) {
            --small[static_cast<std::size_t>(size)];
        } else {
            large.erase(std::lower_bound(large.begin(), large.end(), size));
        }
    }
    // The largest size at most `from` that a cluster other than the largest (of size
    // `largest`) has; 0 for none.
    std::int64_t largestUpTo(std::int64_t from, std::int64_t largest) const {
        if (from >= limit) {
            auto at = std::upper_bound(large.begin(), large.end(), from);
            bool skipped = false;
            while (at != large.begin()) {
                --at;
                if (*at == largest && !skipped) {
                    skipped = true;
                    continue;
                }
                return *at;
            }
            from = limit - 1;
        }
        for (std::int64_t s = from; s > 0; --s) {
            if (small[static_cast<std::size_t>(s)] > (s == largest ? 1U : 0U)) {
                return s;
            }
        }
        return 0;
    }

private:
    std::vector<std::uint32_t> small;
    std::vector<std::int64_t> large;
};

// Newman and Ziff's sweep on a graph: nodes (site percolation, the graph's rows needed) or
// edges (bond percolation, every node present from the start) opened one at a time into a
// union-find of one word a node (a parent, or at a root minus its cluster's size). It keeps
// what the observables need as it goes: the largest cluster, the second largest, the sum of
// the squared sizes and the number of clusters.
class GraphSweep {
public:
    GraphSweep(const Graph& of, bool opensSites) : graph(of), sites(opensSites), link(of.nodes) {
        reset();
    }

    void reset() {
        std::fill(link.begin(), link.end(), sites ? closed : -1);
        bySize.reset();
        if (sites) {
            largestSize = secondSize = 0;
            largestRoot = -1;
            squares = 0;
            clusterCount = 0;
            present = 0;
        } else {
            bySize.set(1, graph.nodes);
            largestSize = graph.nodes > 0 ? 1 : 0;
            secondSize = graph.nodes > 1 ? 1 : 0;
            largestRoot = 0;
            squares = graph.nodes;
            clusterCount = graph.nodes;
            present = graph.nodes;
        }
    }

    // Opens node v (closed); its open neighbours join it.
    void openNode(std::uint32_t v) {
        link[v] = -1;
        bySize.add(1);
        ++squares;
        ++clusterCount;
        ++present;
        if (largestSize == 0) {
            largestSize = 1;
            largestRoot = static_cast<std::int64_t>(v);
        } else if (secondSize == 0) {
            secondSize = 1;
        }
        for (std::uint64_t i = graph.offsets[v]; i < graph.offsets[v + 1]; ++i) {
            const std::uint32_t w = graph.neighbours[i];
            if (link[w] != closed) {
                join(v, w);
            }
        }
    }

    // Asks for what opening `element` will read first: an edge's ends, or a node's row.
    void prefetchElement(std::uint32_t element) const {
        if (sites) {
            __builtin_prefetch(&graph.offsets[element]);
        } else {
            __builtin_prefetch(&graph.ends[2 * std::size_t{element}]);
        }
    }
    // Then the links it will read: the ends', or the node's own and its first neighbours'.
    void prefetchLinks(std::uint32_t element) const {
        if (sites) {
            __builtin_prefetch(&link[element], 1);
            __builtin_prefetch(&graph.neighbours[graph.offsets[element]]);
        } else {
            __builtin_prefetch(&link[graph.from(element)], 1);
            __builtin_prefetch(&link[graph.to(element)], 1);
        }
    }

    // Opens the edge between u and v.
    void openEdge(std::uint32_t u, std::uint32_t v) { join(u, v); }

    std::int64_t largest() const { return largestSize; }
    std::int64_t second() const { return secondSize; }
    double sumOfSquares() const { return squares; }
    std::int64_t clusters() const { return clusterCount; }
    std::int64_t nodesPresent() const { return present; }

private:
    static constexpr std::int32_t closed = std::numeric_limits<std::int32_t>::min();

    const Graph& graph;
    bool sites;
    std::vector<std::int32_t> link;
    SizeCounts bySize;  // clusters of each size, for the second largest
    std::int64_t largestSize = 0;
    std::int64_t secondSize = 0;
    std::int64_t largestRoot = -1;
    double squares = 0;
    std::int64_t clusterCount = 0;
    std::int64_t present = 0;

    std::uint32_t find(std::uint32_t a) {
        while (link[a] >= 0) {
            const auto parent = static_cast<std::uint32_t>(link[a]);
            if (link[parent] < 0) {
                return parent;
            }
            link[a] = link[parent];  // path halving
            a = static_cast<std::uint32_t>(link[parent]);
        }
        return a;
    }

    void join(std::uint32_t a, std::uint32_t b) {
        std::uint32_t ra = find(a);
        std::uint32_t rb = find(b);
        if (ra == rb) {
            return;
        }
        std::int64_t sa = -link[ra];
        std::int64_t sb = -link[rb];
        if (sa < sb) {
            std::swap(ra, rb);
            std::swap(sa, sb);
        }
        const std::int64_t t = sa + sb;
        link[rb] = static_cast<std::int32_t>(ra);
        link[ra] = static_cast<std::int32_t>(-t);
        bySize.remove(sa);
        bySize.remove(sb);
        bySize.add(t);
        squares += 2.0 * static_cast<double>(sa) * static_cast<double>(sb);
        --clusterCount;
        const bool absorbs = static_cast<std::int64_t>(ra) == largestRoot ||
                             static_cast<std::int64_t>(rb) == largestRoot;
        if (absorbs) {
            // The largest grew by the other, sb; the second changes only if that was it.
            largestSize = t;
            largestRoot = ra;
            if (sb == secondSize) {
                seekSecond(sb);
            }
        } else if (t > largestSize) {
            secondSize = largestSize;
            largestSize = t;
            largestRoot = ra;
        } else if (t >= secondSize) {
            secondSize = t;
        }
    }

    // The second largest after the only cluster of size `from` or more beside the largest went:
    // the largest size at most `from` that some cluster other than the largest has.
    void seekSecond(std::int64_t from) {
        secondSize = bySize.largestUpTo(std::min(from, largestSize), largestSize);
    }
};
