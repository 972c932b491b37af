#pragma once

#include <cstdint>
#include <vector>

// The colours of a grid's open clusters as a reader tells them apart: no two neighbouring
// clusters share a colour. Each asks for the colour of its union-find root, the larger clusters
// first, and takes another only where a larger neighbour has it; a cluster keeps its root as it
// absorbs smaller ones, and so its colour. The picture depends on the openings alone.
//
// Two clusters are neighbours when a cell of one and a cell of the other are at most two rows
// and two columns apart: side by side with nothing between is the same cluster, but touching
// corners, or one closed cell between them in any direction, looks adjacent on the screen.
//
// The caller labels the open cells (begin(), addCluster(), label()), in one pass over the
// union-find; the rest (the neighbours, the colours, the cell bytes) runs in work() slices
// bounded by time, so that a 1024 x 1024 grid's picture never holds a frame long.
class ClusterColours {
public:
    static constexpr std::uint32_t none = ~std::uint32_t{0};
    static constexpr int palette = 10;
    enum Kind : std::uint8_t { plain, spanning, largest };

    // The bytes a picture's cells get: closed, spanning, largest, then the palette's from
    // firstColour on.
    struct Bytes {
        std::uint8_t closed, spanning, largest, firstColour;
    };

    ClusterColours(int n, Bytes bytes);

    // A new picture: every cell unlabelled (closed), no clusters.
    void begin();
    // A cluster of the new picture, by its union-find root, in the order of their first cells;
    // its id for label(). The largest that does not span (the first among equals) is found here.
    std::uint32_t addCluster(std::uint32_t root, std::uint32_t size, bool spans);
    void label(std::uint32_t cell, std::uint32_t id) { labels[cell] = id; }

    // Goes on with the picture until it is done or the deadline (ms on `nowMs`'s clock) passes;
    // whether it is done. picture() is then the new one.
    bool work(double deadlineMs, double (*nowMs)());
    // One byte a cell, row by row, of the last picture done (empty before the first).
    const std::vector<std::uint8_t>& picture() const { return shown; }
    bool busy() const { return phase != Phase::idle; }
    // Clusters of the last picture that had to share a colour with a neighbour (all ten were
    // taken around them and no neighbour could move aside): 0 in every grid tried.
    int conflicts() const { return lastConflicts; }

private:
    enum class Phase { idle, table, neighbours, count, list, order, colours, bytes };

    int n;
    Bytes bytes;
    Phase phase = Phase::idle;
    std::vector<std::uint32_t> labels;  // a cell's cluster id, or none
    // The clusters of the picture being made.
    std::vector<std::uint32_t> roots;
    std::vector<std::uint32_t> sizes;
    std::vector<Kind> kinds;
    std::vector<std::uint8_t> colour;
    std::uint32_t largestId = none;
    // Their neighbour pairs (smaller id in the high word), deduplicated in an open-addressed
    // table, then as adjacency lists.
    std::vector<std::uint64_t> table;
    std::size_t pairs = 0;
    std::vector<std::uint32_t> firstNeighbour;  // clusters + 1 offsets into neighbours
    std::vector<std::uint32_t> neighbours;
    std::vector<std::uint32_t> order;  // larger clusters first
    std::vector<std::uint8_t> shown;
    std::vector<std::uint8_t> making;
    std::size_t cursor = 0;
    int conflictCount = 0;
    int lastConflicts = 0;

    void addPair(std::uint32_t a, std::uint32_t b);
    void growTable();
    void countNeighbours();
    void listNeighbours();
    void sortBySize();
    void colourOne(std::uint32_t id);
    std::uint32_t usedAround(std::uint32_t id, std::uint32_t except) const;
};
