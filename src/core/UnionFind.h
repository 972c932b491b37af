#pragma once

#include "base/Random.h"

#include <cstdint>
#include <vector>

// Disjoint sets over the ids 0 .. elementCount-1; ids passed to getGroup, compress and
// isConnected must be in range (unify checks its own). With doCompression set: union by size
// and path compression (Tarjan, "Efficiency of a Good But Not Linear Set Union Algorithm", 1975);
// without it the root of the second term always goes under the root of the first.
class UnionFind {
public:
    int elementCount;
    std::vector<int> parents;
    std::vector<int> groupSize;  // members of a root's tree; 0 once an element stops being a root
    int groupCount;
    bool debug;
    bool doCompression;
    // 64-bit so that long runs without compression, or the construction of a large
    // structure (2 per element), cannot overflow.
    std::int64_t compareCount;  // parent steps taken by finds plus elements relinked by compression
    std::int64_t accessCount;   // array writes made by the constructor

    // Throws std::invalid_argument for a negative n.
    UnionFind(int n, bool _debug, bool _doCompression);

    int getGroup(int a);
    void compress(int a, int rootA);
    // The root of the joined group, or -1 (with an error line) when a term is out of range.
    int unify(int a, int b);
    bool isConnected(int a, int b);

    int count() const;        // elementCount
    int countGroups() const;  // groupCount
    // Parent steps from a to its root; reads only (no compression, no counting).
    int pathLengthUF(int a) const;
    // The most elements in one group, and the most parent steps from any element to its root;
    // linear time, read only.
    int largestGroup() const;
    int longestPathUF() const;
    // Points every element straight at its root, compressing each longer path as compress does
    // (and counting and tracing it the same way).
    void compressAll();
    // k calls of unify on uniformly random pairs of valid ids (none when there are no elements).
    // The generator starts from defaultSeed, so runs repeat; seedRandom starts it afresh.
    void randomUnions(int k);
    void seedRandom(std::uint64_t seed);
    static constexpr std::uint64_t defaultSeed = 20240101;

    // Diagnostics to standard output, in linear time whatever the tree shapes.
    void printParents() const;           // one line per element: its parent
    void printGroups() const;            // one line per group, by root: its members, ascending
    void printStats(bool detail) const;  // summary; detail adds a line per element

private:
    SplitMix64 random{defaultSeed};

    // The rarely taken paths, kept out of line so that the finds and joins inline well.
    int reportOutOfRange(const char* term, int id) const;
    void traceAlreadyJoined(int a, int b, int root) const;
    void traceJoin(int a, int b, int result) const;

    struct Resolved {
        std::vector<int> root;
        std::vector<int> depth;
    };
    Resolved resolveAll() const;
};

// The hot operations are defined here so that callers in other units can inline them.

inline int UnionFind::getGroup(int a) {
    int root = a;
    int steps = 0;
    while (parents[root] != root) {
        root = parents[root];
        ++steps;
    }
    compareCount += steps;
    if (steps > 0 && doCompression) {
        if (debug) {
            compress(a, root);
        } else {
            // What compress does, without its trace: every element on the path counts as
            // relinked, and those not yet under the root are.
            compareCount += steps;
            while (parents[a] != root) {
                const int next = parents[a];
                parents[a] = root;
                a = next;
            }
        }
    }
    return root;
}

inline int UnionFind::unify(int a, int b) {
    if (a < 0 || a > elementCount - 1) {
        return reportOutOfRange("first", a);
    }
    if (b < 0 || b > elementCount - 1) {
        return reportOutOfRange("second", b);
    }
    const int rootB = getGroup(b);
    const int rootA = getGroup(a);
    if (rootA == rootB) {
        if (debug) {
            traceAlreadyJoined(a, b, rootB);
        }
        return rootB;
    }
    int result = rootA;
    int under = rootB;
    if (doCompression && groupSize[rootA] < groupSize[rootB]) {
        result = rootB;
        under = rootA;
    }
    parents[under] = result;
    groupSize[result] += groupSize[under];
    groupSize[under] = 0;
    --groupCount;
    if (debug) {
        traceJoin(a, b, result);
    }
    return result;
}

inline bool UnionFind::isConnected(int a, int b) {
    const int rootA = getGroup(a);
    return rootA == getGroup(b);
}
