#include "graph/Graph.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <utility>

void Graph::setEdges(std::vector<std::uint32_t> a, std::vector<std::uint32_t> b) {
    if (a.size() != b.size()) {
        throw std::invalid_argument("Graph::setEdges: the two ends differ in number");
    }
    for (std::size_t e = 0; e < a.size(); ++e) {
        if (a[e] >= nodes || b[e] >= nodes) {
            throw std::invalid_argument("Graph::setEdges: an edge's end is not a node");
        }
    }
    from = std::move(a);
    to = std::move(b);
    edgeCount = from.size();
    offsets.clear();
    neighbours.clear();
}

void Graph::adjacency() {
    if (hasAdjacency()) {
        return;
    }
    offsets.assign(std::size_t{nodes} + 1, 0);
    for (std::uint64_t e = 0; e < edgeCount; ++e) {
        ++offsets[from[e] + 1];
        ++offsets[to[e] + 1];
    }
    std::partial_sum(offsets.begin(), offsets.end(), offsets.begin());
    neighbours.resize(2 * edgeCount);
    std::vector<std::uint64_t> next(offsets.begin(), offsets.end() - 1);
    for (std::uint64_t e = 0; e < edgeCount; ++e) {
        neighbours[next[from[e]]++] = to[e];
        neighbours[next[to[e]]++] = from[e];
    }
    std::vector<std::uint32_t>().swap(from);
    std::vector<std::uint32_t>().swap(to);
}

std::vector<std::uint32_t> Graph::degrees() const {
    std::vector<std::uint32_t> degree(nodes, 0);
    if (hasAdjacency()) {
        for (std::uint32_t v = 0; v < nodes; ++v) {
            degree[v] = static_cast<std::uint32_t>(offsets[v + 1] - offsets[v]);
        }
        return degree;
    }
    for (std::uint64_t e = 0; e < edgeCount; ++e) {
        ++degree[from[e]];
        ++degree[to[e]];
    }
    return degree;
}

std::uint64_t Graph::bytes() const {
    return (from.capacity() + to.capacity() + neighbours.capacity()) * sizeof(std::uint32_t) +
           offsets.capacity() * sizeof(std::uint64_t);
}

Graph graphOf(std::uint32_t nodes, std::vector<std::uint32_t> a, std::vector<std::uint32_t> b,
              const EdgePolicy& policy) {
    Graph graph;
    graph.nodes = nodes;
    std::size_t kept = 0;
    for (std::size_t e = 0; e < a.size(); ++e) {
        if (a[e] == b[e] && !policy.keepSelfLoops) {
            ++graph.selfLoopsDropped;
            continue;
        }
        a[kept] = a[e];
        b[kept] = b[e];
        ++kept;
    }
    a.resize(kept);
    b.resize(kept);
    if (!policy.keepRepeats && kept > 1) {
        // Sorted by the pair (smaller end, larger end), first listing kept: the edges keep
        // the order they were listed in, so a score file's lines still match them.
        std::vector<std::uint64_t> keys(kept);
        for (std::size_t e = 0; e < kept; ++e) {
            const std::uint64_t low = std::min(a[e], b[e]);
            const std::uint64_t high = std::max(a[e], b[e]);
            keys[e] = low << 32 | high;
        }
        std::vector<std::uint32_t> byPair(kept);
        std::iota(byPair.begin(), byPair.end(), 0U);
        std::stable_sort(byPair.begin(), byPair.end(),
                         [&](std::uint32_t x, std::uint32_t y) { return keys[x] < keys[y]; });
        std::vector<bool> repeat(kept, false);
        for (std::size_t i = 1; i < kept; ++i) {
            if (keys[byPair[i]] == keys[byPair[i - 1]]) {
                repeat[byPair[i]] = true;
            }
        }
        std::size_t left = 0;
        for (std::size_t e = 0; e < kept; ++e) {
            if (repeat[e]) {
                ++graph.repeatsDropped;
                continue;
            }
            a[left] = a[e];
            b[left] = b[e];
            ++left;
        }
        a.resize(left);
        b.resize(left);
    }
    a.shrink_to_fit();
    b.shrink_to_fit();
    graph.setEdges(std::move(a), std::move(b));
    return graph;
}
