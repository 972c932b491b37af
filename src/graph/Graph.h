#pragma once

#include <cstdint>
#include <vector>

// An undirected graph of nodes 0 .. nodes-1 as its list of edges, each once, 8 bytes an edge:
// an edge's two ends side by side, so that opening edges in a random order reads one cache
// line an edge, not two (that halved a bond sweep's time). Site percolation also reads each
// node's neighbours: adjacency() builds them as compressed rows (a 4-byte neighbour a side of
// each edge and an 8-byte offset a node) and lets the list go, so the graph never holds both.
struct Graph {
    std::uint32_t nodes = 0;
    std::vector<std::uint32_t> ends;        // edge e joins ends[2e] and ends[2e + 1]
    std::vector<std::uint64_t> offsets;     // with adjacency(): node v's neighbours are
    std::vector<std::uint32_t> neighbours;  // neighbours[offsets[v] .. offsets[v + 1])

    std::uint64_t edges() const { return edgeCount; }
    std::uint32_t from(std::uint64_t e) const { return ends[2 * e]; }
    std::uint32_t to(std::uint64_t e) const { return ends[2 * e + 1]; }
    bool hasAdjacency() const { return !offsets.empty(); }

    // Builds the compressed rows and frees the list of edges.
    void adjacency();
    // Each node's degree (from the list or the rows).
    std::vector<std::uint32_t> degrees() const;
    // The bytes the graph holds now.
    std::uint64_t bytes() const;

    // What was taken out while the graph was read or made, for the command to say.
    std::uint64_t selfLoopsDropped = 0;
    std::uint64_t repeatsDropped = 0;

    // Takes the edges (a[e], b[e]): edgeCount follows them until adjacency() frees the list.
    void setEdges(std::vector<std::uint32_t> a, std::vector<std::uint32_t> b);

private:
    std::uint64_t edgeCount = 0;
};

// What to do with self-loops and edges listed more than once: dropped (the default: neither
// changes which nodes are joined, but each would be a bond of its own) or kept.
struct EdgePolicy {
    bool keepSelfLoops = false;
    bool keepRepeats = false;
};

// Applies the policy to the edges (u, v): drops self-loops and repeats (either way round) as it
// says, counting them, and stores what is left in the graph.
Graph graphOf(std::uint32_t nodes, std::vector<std::uint32_t> a, std::vector<std::uint32_t> b,
              const EdgePolicy& policy);
