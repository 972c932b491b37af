#include "core/UnionFind.h"

#include <algorithm>
#include <iostream>
#include <stdexcept>
#include <string>

UnionFind::UnionFind(int n, bool _debug, bool _doCompression)
    : elementCount(n),
      groupCount(n),
      debug(_debug),
      doCompression(_doCompression),
      compareCount(0),
      accessCount(0) {
    if (n < 0) {
        throw std::invalid_argument("UnionFind: the number of elements must not be negative");
    }
    parents.resize(static_cast<std::size_t>(n));
    groupSize.resize(static_cast<std::size_t>(n));
    if (debug) {
        std::cout << "UnionFind constructor: Creating " << n << " items " << std::endl;
    }
    for (int i = 0; i < n; ++i) {
        accessCount += 2;
        parents[i] = i;
        groupSize[i] = 1;
    }
}

void UnionFind::compress(int a, int rootA) {
    if (debug) {
        std::cout << "compress(): Compressing from " << a << " to " << rootA << std::endl;
    }
    int current = a;
    while (current != rootA) {
        ++compareCount;
        const int temp = parents[current];
        parents[current] = rootA;
        current = temp;
    }
}

int UnionFind::reportOutOfRange(const char* term, int id) const {
    std::cout << "unify() Error: " << term << " term of union: " << id << " is out of range. Abort"
              << std::endl;
    return -1;
}

void UnionFind::traceAlreadyJoined(int a, int b, int root) const {
    std::cout << "Abort: " << a << " and " << b << " already have the same parent which is " << root
              << std::endl;
    std::cout << "unionUF(" << a << ", " << b << ") = " << root << std::endl;
}

void UnionFind::traceJoin(int a, int b, int result) const {
    std::cout << "unionUF(" << a << ", " << b << ") = " << result << std::endl;
}

int UnionFind::count() const {
    return elementCount;
}

int UnionFind::countGroups() const {
    return groupCount;
}

int UnionFind::pathLengthUF(int a) const {
    int steps = 0;
    for (int node = a; parents[node] != node; node = parents[node]) {
        ++steps;
    }
    return steps;
}

int UnionFind::largestGroup() const {
    int largest = 0;
    for (int i = 0; i < elementCount; ++i) {
        if (parents[i] == i) {
            largest = std::max(largest, groupSize[i]);
        }
    }
    return largest;
}

int UnionFind::longestPathUF() const {
    const Resolved r = resolveAll();
    return r.depth.empty() ? 0 : *std::max_element(r.depth.begin(), r.depth.end());
}

void UnionFind::compressAll() {
    for (int i = 0; i < elementCount; ++i) {
        const int parent = parents[i];
        if (parents[parent] == parent) {
            continue;  // already points at its root
        }
        int root = parent;
        while (parents[root] != root) {
            root = parents[root];
        }
        compress(i, root);
    }
}

void UnionFind::randomUnions(int k) {
    if (elementCount <= 0) {
        return;
    }
    const auto bound = static_cast<std::uint32_t>(elementCount);
    for (int i = 0; i < k; ++i) {
        const auto a = static_cast<int>(random.below(bound));
        const auto b = static_cast<int>(random.below(bound));
        unify(a, b);
    }
}

void UnionFind::seedRandom(std::uint64_t seed) {
    random = SplitMix64(seed);
}

UnionFind::Resolved UnionFind::resolveAll() const {
    const auto n = static_cast<std::size_t>(elementCount);
    Resolved r{std::vector<int>(n, -1), std::vector<int>(n, 0)};
    std::vector<int> path;
    for (int i = 0; i < elementCount; ++i) {
        // Walk up to the first element already resolved (or the root), then fill in the path on
        // the way back, so that every element is visited a bounded number of times.
        int node = i;
        while (r.root[node] < 0 && parents[node] != node) {
            path.push_back(node);
            node = parents[node];
        }
        if (r.root[node] < 0) {
            r.root[node] = node;
        }
        for (auto it = path.rbegin(); it != path.rend(); ++it) {
            const int parent = parents[*it];
            r.root[*it] = r.root[parent];
            r.depth[*it] = r.depth[parent] + 1;
        }
        path.clear();
    }
    return r;
}

void UnionFind::printParents() const {
    std::cout << "printParents(): " << elementCount << " items" << std::endl;
    for (int i = 0; i < elementCount; ++i) {
        std::cout << "parents[" << i << "] = " << parents[i] << std::endl;
    }
}

void UnionFind::printGroups() const {
    const Resolved r = resolveAll();
    // Bucket the elements by root; scanning ids in order keeps each bucket ascending.
    const auto n = static_cast<std::size_t>(elementCount);
    std::vector<int> start(n + 1, 0);
    for (const int root : r.root) {
        ++start[static_cast<std::size_t>(root) + 1];
    }
    for (std::size_t i = 0; i < n; ++i) {
        start[i + 1] += start[i];
    }
    std::vector<int> members(n);
    std::vector<int> fill(start.begin(), start.end() - 1);
    for (int i = 0; i < elementCount; ++i) {
        members[static_cast<std::size_t>(fill[static_cast<std::size_t>(r.root[i])]++)] = i;
    }

    std::cout << "printGroups(): " << groupCount << " groups" << std::endl;
    std::string line;
    for (std::size_t root = 0; root < n; ++root) {
        if (start[root] == start[root + 1]) {
            continue;
        }
        line = "group " + std::to_string(root) + " (" +
               std::to_string(start[root + 1] - start[root]) + " items):";
        for (int m = start[root]; m < start[root + 1]; ++m) {
            line += ' ';
            line += std::to_string(members[static_cast<std::size_t>(m)]);
        }
        std::cout << line << std::endl;
    }
}

void UnionFind::printStats(bool detail) const {
    const Resolved r = resolveAll();
    const int largest = largestGroup();
    int longest = 0;
    std::int64_t totalDepth = 0;
    for (int i = 0; i < elementCount; ++i) {
        longest = std::max(longest, r.depth[i]);
        totalDepth += r.depth[i];
    }
    const double average = elementCount > 0 ? static_cast<double>(totalDepth) / elementCount : 0.0;

    std::cout << "printStats(): elements = " << elementCount << ", groups = " << groupCount
              << ", largest group = " << largest << std::endl;
    std::cout << "printStats(): longest path = " << longest << ", average path = " << average
              << std::endl;
    std::cout << "printStats(): compareCount = " << compareCount
              << ", accessCount = " << accessCount << std::endl;
    if (detail) {
        for (int i = 0; i < elementCount; ++i) {
            std::cout << "element " << i << ": parent = " << parents[i] << ", root = " << r.root[i]
                      << ", path = " << r.depth[i] << ", groupSize = " << groupSize[i] << std::endl;
        }
    }
}
