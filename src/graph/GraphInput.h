#pragma once

#include "graph/Graph.h"

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string>

// Graphs from files: edge lists, Matrix Market and the compact binary form written for reuse.
//
// An edge list has an edge a line, "u v", the ids separated by spaces, tabs or a comma, any
// further columns (a weight) ignored; "#" and "%" start comments and blank lines are skipped.
// Ids that are all whole numbers are kept as written, 0-based when the smallest is 0 and
// 1-based when it is 1 or more (or as --base says); any other id makes every id a name,
// numbered in the order first seen. Matrix Market (coordinate, any field, general or symmetric)
// is 1-based as the format says; a symmetric file's entries are each one edge, a general
// file's (i, j) and (j, i) one edge listed twice.

struct GraphInputError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum class IdBase { automatic, zero, one };

struct GraphReading {
    EdgePolicy policy;
    IdBase base = IdBase::automatic;
};

// What the file held beside the graph, for the command to say.
struct GraphSource {
    std::string format;  // "edge list", "edge list of names", "Matrix Market", "binary"
    std::uint64_t lines = 0;
};

// The graph in `path`, in the format its start says (the binary form's magic, Matrix Market's
// banner, else an edge list). A malformed line is refused with its number and what was
// expected, an empty graph and ids past 2^32 - 2 in one line each.
Graph readGraph(const std::string& path, const GraphReading& reading,
                GraphSource* source = nullptr);

// The same from text in memory (tests, and Python's edge lists given as text).
Graph readGraphText(const std::string& text, const GraphReading& reading,
                    GraphSource* source = nullptr);

// The compact binary form: "PERCGRPH", a version, the nodes and edges, then the edges' two
// ends, little-endian. Written whole, with the list of edges (not the rows).
std::string binaryGraph(const Graph& graph);
