#include "Models.h"

#include <cstddef>
#include <utility>

namespace model {

std::string checkInvariants(const UnionFind& uf) {
    const int n = uf.elementCount;
    if (n < 0 || uf.parents.size() != static_cast<std::size_t>(n) ||
        uf.groupSize.size() != static_cast<std::size_t>(n)) {
        return "array sizes differ from elementCount";
    }
    for (int i = 0; i < n; ++i) {
        if (uf.parents[i] < 0 || uf.parents[i] >= n) {
            return "parent of " + std::to_string(i) + " out of range";
        }
    }
    // 0: not seen, 1: on the current walk, 2: its chain is known to end at a root.
    std::vector<char> state(static_cast<std::size_t>(n), 0);
    std::vector<int> members(static_cast<std::size_t>(n), 0);
    std::vector<int> root(static_cast<std::size_t>(n), -1);
    std::vector<int> walk;
    int roots = 0;
    for (int i = 0; i < n; ++i) {
        int node = i;
        while (state[node] == 0 && uf.parents[node] != node) {
            state[node] = 1;
            walk.push_back(node);
            node = uf.parents[node];
        }
        if (state[node] == 1) {
            return "cycle through " + std::to_string(node);
        }
        if (state[node] == 0) {  // an unseen root
            state[node] = 2;
            root[node] = node;
            ++roots;
        }
        for (const int w : walk) {
            state[w] = 2;
            root[w] = root[node];
        }
        walk.clear();
        ++members[root[i]];
    }
    for (int i = 0; i < n; ++i) {
        const int expected = root[i] == i ? members[i] : 0;
        if (uf.groupSize[i] != expected) {
            return "groupSize[" + std::to_string(i) + "] is " + std::to_string(uf.groupSize[i]) +
                   ", expected " + std::to_string(expected);
        }
    }
    if (uf.groupCount != roots) {
        return "groupCount is " + std::to_string(uf.groupCount) + " with " + std::to_string(roots) +
               " roots";
    }
    return "";
}

Labels::Labels(int n) : label(static_cast<std::size_t>(n)) {
    for (int i = 0; i < n; ++i) {
        label[i] = i;
    }
}

void Labels::join(int a, int b) {
    const int from = label[b];
    const int to = label[a];
    for (int& l : label) {
        if (l == from) {
            l = to;
        }
    }
}

int Labels::groups() const {
    std::vector<char> seen(label.size(), 0);
    int count = 0;
    for (const int l : label) {
        if (!seen[l]) {
            seen[l] = 1;
            ++count;
        }
    }
    return count;
}

void Labels::adopt(const UnionFind& uf) {
    for (int i = 0; i < uf.elementCount; ++i) {
        label[i] = rootOf(uf, i);
    }
}

int rootOf(const UnionFind& uf, int a) {
    int steps = 0;
    while (uf.parents[a] != a && steps++ <= uf.elementCount) {
        a = uf.parents[a];
    }
    return a;
}

std::string checkPartition(const UnionFind& uf, const Labels& labels) {
    // The partitions agree when root -> label and label -> root are both functions.
    const std::size_t n = labels.label.size();
    std::vector<int> labelOfRoot(n, -1);
    std::vector<int> rootOfLabel(n, -1);
    for (int i = 0; i < static_cast<int>(n); ++i) {
        const int r = rootOf(uf, i);
        const int l = labels.label[i];
        if (labelOfRoot[r] == -1) {
            labelOfRoot[r] = l;
        }
        if (rootOfLabel[l] == -1) {
            rootOfLabel[l] = r;
        }
        if (labelOfRoot[r] != l || rootOfLabel[l] != r) {
            return "element " + std::to_string(i) + " is grouped differently from the model";
        }
    }
    return "";
}

Cells floodFromTop(const Cells& open) {
    const int n = static_cast<int>(open.size());
    Cells full(open.size(), std::vector<bool>(open.size(), false));
    std::vector<std::pair<int, int>> stack;
    for (int c = 0; c < n; ++c) {
        if (open[0][c]) {
            full[0][c] = true;
            stack.emplace_back(0, c);
        }
    }
    while (!stack.empty()) {
        const auto [r, c] = stack.back();
        stack.pop_back();
        const int steps[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
        for (const auto& step : steps) {
            const int nr = r + step[0];
            const int nc = c + step[1];
            if (nr >= 0 && nr < n && nc >= 0 && nc < n && open[nr][nc] && !full[nr][nc]) {
                full[nr][nc] = true;
                stack.emplace_back(nr, nc);
            }
        }
    }
    return full;
}

bool percolates(const Cells& open) {
    const int n = static_cast<int>(open.size());
    if (n == 1) {
        return true;
    }
    if (n == 0) {
        return false;
    }
    const Cells full = floodFromTop(open);
    for (int c = 0; c < n; ++c) {
        if (full[n - 1][c]) {
            return true;
        }
    }
    return false;
}

}  // namespace model
