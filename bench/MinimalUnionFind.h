#pragma once

#include <cstdint>
#include <vector>

// The leanest union by size with full path compression: one int per element, a root holding
// minus its size. The floor the project's structure is measured against.
class MinimalUnionFind {
public:
    explicit MinimalUnionFind(int n) : parent(static_cast<std::size_t>(n), -1) {}

    int find(int a) {
        int root = a;
        while (parent[root] >= 0) {
            root = parent[root];
        }
        while (parent[a] >= 0 && parent[a] != root) {
            const int next = parent[a];
            parent[a] = root;
            a = next;
        }
        return root;
    }

    void unite(int a, int b) {
        a = find(a);
        b = find(b);
        if (a == b) {
            return;
        }
        if (parent[a] > parent[b]) {  // a's tree is smaller
            std::swap(a, b);
        }
        parent[a] += parent[b];
        parent[b] = a;
    }

    bool connected(int a, int b) { return find(a) == find(b); }

private:
    std::vector<int> parent;
};
