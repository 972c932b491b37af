#include "graph/Graph.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <utility>
#include <vector>

void Graph::setEdges(std::vector<std::uint32_t> a, std::vector<std::uint32_t> b) {
    if (a.size() != b.size()) {
        throw std::invalid_argument("Graph::setEdges: the two ends differ in number");
    }
    for (std::size_t e = 0; e < a.size(); ++e) {
        if (a[e] >= nodes || b[e] >= nodes) {
            throw std::invalid_argument("Graph::setEdges: an edge's end is not a node");
        }
    }
    edgeCount = a.size();
    ends.resize(2 * edgeCount);
    for (std::size_t e = 0; e < a.size(); ++e) {
        ends[2 * e] = a[e];
        ends[2 * e + 1] = b[e];
    }
    offsets.clear();
    neighbours.clear();
}

void Graph::adjacency() {
    if (hasAdjacency()) {
        return;
    }
    offsets.assign(std::size_t{nodes} + 1, 0);
    for (std::uint64_t e = 0; e < edgeCount; ++e) {
        ++offsets[from(e) + 1];
        ++offsets[to(e) + 1];
    }
    std::partial_sum(offsets.begin(), offsets.end(), offsets.begin());
    neighbours.resize(2 * edgeCount);
    std::vector<std::uint64_t> next(offsets.begin(), offsets.end() - 1);
    for (std::uint64_t e = 0; e < edgeCount; ++e) {
        neighbours[next[from(e)]++] = to(e);
        neighbours[next[to(e)]++] = from(e);
    }
    std::vector<std::uint32_t>().swap(ends);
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
        ++degree[from(e)];
        ++degree[to(e)];
    }
    return degree;
}

std::uint64_t Graph::bytes() const {
    return (ends.capacity() + neighbours.capacity()) * sizeof(std::uint32_t) +
           offsets.capacity() * sizeof(std::uint64_t);
}

namespace {

std::uint64_t pairKey(std::uint32_t a, std::uint32_t b) {
    return std::uint64_t{std::min(a, b)} << 32 | std::max(a, b);
}

// Least significant digit first, 16 bits a pass: four passes over the keys, where a
// comparison sort of 5e7 keys took most of a graph's reading.
void radixSort(std::vector<std::uint64_t>& keys) {
    std::vector<std::uint64_t> other(keys.size());
    std::vector<std::size_t> count(std::size_t{1} << 16);
    for (int shift = 0; shift < 64; shift += 16) {
        std::fill(count.begin(), count.end(), 0);
        for (const std::uint64_t k : keys) {
            ++count[(k >> shift) & 0xffff];
        }
        std::size_t total = 0;
        for (std::size_t& c : count) {
            const std::size_t here = c;
            c = total;
            total += here;
        }
        for (const std::uint64_t k : keys) {
            other[count[(k >> shift) & 0xffff]++] = k;
        }
        keys.swap(other);
    }
}

}  // namespace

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
        // The pairs (smaller end, larger end) sorted by value alone, to find those listed more
        // than once; then a pass in the listed order keeps each one's first listing, so the
        // edges keep their order and a score file's lines still match them.
        std::vector<std::uint64_t> keys(kept);
        for (std::size_t e = 0; e < kept; ++e) {
            keys[e] = pairKey(a[e], b[e]);
        }
        radixSort(keys);
        std::vector<std::uint64_t> repeated;
        for (std::size_t i = 1; i < kept; ++i) {
            if (keys[i] == keys[i - 1] && (repeated.empty() || repeated.back() != keys[i])) {
                repeated.push_back(keys[i]);
            }
        }
        std::vector<std::uint64_t>().swap(keys);
        std::vector<bool> seen(repeated.size(), false);
        std::size_t left = 0;
        for (std::size_t e = 0; e < kept; ++e) {
            if (!repeated.empty()) {
                const std::uint64_t key = pairKey(a[e], b[e]);
                const auto at = std::lower_bound(repeated.begin(), repeated.end(), key);
                if (at != repeated.end() && *at == key) {
                    const auto i = static_cast<std::size_t>(at - repeated.begin());
                    if (seen[i]) {
                        ++graph.repeatsDropped;
                        continue;
                    }
                    seen[i] = true;
                }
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
