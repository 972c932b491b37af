#include "Models.h"

#include "LatticeModels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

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

long long Clusters::largest() const {
    long long most = 0;
    for (const long long s : sizes) {
        most = std::max(most, s);
    }
    return most;
}

unsigned long long Clusters::sumOfSquares() const {
    unsigned long long total = 0;
    for (const long long s : sizes) {
        total += static_cast<unsigned long long>(s * s);
    }
    return total;
}

Clusters clusters(const std::vector<bool>& open, int n, bool periodic) {
    return latticeClusters(open, LatticeKind::square, Model::site, n, periodic);
}

WrappingLaw wrappingLaw(int n) {
    const int cells = n * n;
    std::vector<double> h(cells + 1), e(cells + 1), b(cells + 1), all(cells + 1);
    for (std::uint32_t mask = 0; mask < (1U << cells); ++mask) {
        std::vector<bool> open(static_cast<std::size_t>(cells));
        int k = 0;
        for (int i = 0; i < cells; ++i) {
            open[static_cast<std::size_t>(i)] = ((mask >> i) & 1U) != 0;
            k += open[static_cast<std::size_t>(i)] ? 1 : 0;
        }
        const Clusters c = clusters(open, n, true);
        all[k] += 1;
        h[k] += c.wrapsHorizontally ? 1 : 0;
        e[k] += c.wrapsHorizontally || c.wrapsVertically ? 1 : 0;
        b[k] += c.wrapsHorizontally && c.wrapsVertically ? 1 : 0;
    }
    WrappingLaw law;
    for (int k = 0; k <= cells; ++k) {
        law.horizontal.push_back(h[k] / all[k]);
        law.either.push_back(e[k] / all[k]);
        law.both.push_back(b[k] / all[k]);
    }
    return law;
}

double WrappingLaw::meanFirstWrap() const {
    double mean = 0;
    for (std::size_t k = 0; k + 1 < either.size(); ++k) {
        mean += 1 - either[k];  // P(first wrap > k)
    }
    return mean;
}

double WrappingLaw::at(const std::vector<double>& byCount, double p) {
    const int cells = static_cast<int>(byCount.size()) - 1;
    double total = 0;
    for (int k = 0; k <= cells; ++k) {
        total += std::exp(std::lgamma(cells + 1.0) - std::lgamma(k + 1.0) -
                          std::lgamma(cells - k + 1.0)) *
                 std::pow(p, k) * std::pow(1 - p, cells - k) * byCount[static_cast<std::size_t>(k)];
    }
    return total;
}

namespace {

// Whether the open sites of an n x n grid (bit r*n + c) join the top row to the bottom.
bool spansBits(std::uint32_t open, int n) {
    const std::uint32_t row = (1U << n) - 1;
    std::uint32_t notFirstColumn = 0;
    std::uint32_t notLastColumn = 0;
    for (int r = 0; r < n; ++r) {
        notFirstColumn |= (row & ~1U) << (r * n);
        notLastColumn |= (row >> 1) << (r * n);
    }
    std::uint32_t reach = open & row;
    for (;;) {
        const std::uint32_t grown =
            (reach | ((reach & notLastColumn) << 1) | ((reach & notFirstColumn) >> 1) |
             (reach << n) | (reach >> n)) &
            open;
        if (grown == reach) {
            return ((reach >> (n * (n - 1))) & row) != 0;
        }
        reach = grown;
    }
}

// For k = 0 .. n*n, the configurations with k open sites that `holds` (of the open sites' bits
// and n) is true of.
template <typename Holds>
std::vector<std::uint64_t> byOpenSites(int n, Holds holds) {
    const int cells = n * n;
    std::vector<std::uint64_t> count(static_cast<std::size_t>(cells) + 1, 0);
    for (std::uint32_t open = 0; open < (1U << cells); ++open) {
        if (holds(open, n)) {
            ++count[static_cast<std::size_t>(__builtin_popcount(open))];
        }
    }
    return count;
}

}  // namespace

std::vector<std::uint64_t> spanningByCount(int n) {
    return byOpenSites(n, spansBits);
}

namespace {

// Whether a cluster of the open sites of an n x n torus (bit r*n + c) reaches a copy of itself.
bool wrapsBits(std::uint32_t open, int n) {
    std::array<int, 32> x{};
    std::array<int, 32> y{};
    std::array<int, 32> queue{};
    std::uint32_t seen = 0;
    const int cells = n * n;
    for (int start = 0; start < cells; ++start) {
        if (((open >> start) & 1U) == 0 || ((seen >> start) & 1U) != 0) {
            continue;
        }
        seen |= 1U << start;
        x[static_cast<std::size_t>(start)] = 0;
        y[static_cast<std::size_t>(start)] = 0;
        int size = 0;
        queue[static_cast<std::size_t>(size++)] = start;
        for (int next = 0; next < size; ++next) {
            const int cell = queue[static_cast<std::size_t>(next)];
            const int r = cell / n;
            const int c = cell % n;
            const int steps[4][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};  // (dx, dy)
            for (const auto& step : steps) {
                const int other = ((r + step[1] + n) % n) * n + (c + step[0] + n) % n;
                if (((open >> other) & 1U) == 0) {
                    continue;
                }
                const int ox = x[static_cast<std::size_t>(cell)] + step[0];
                const int oy = y[static_cast<std::size_t>(cell)] + step[1];
                if (((seen >> other) & 1U) == 0) {
                    seen |= 1U << other;
                    x[static_cast<std::size_t>(other)] = ox;
                    y[static_cast<std::size_t>(other)] = oy;
                    queue[static_cast<std::size_t>(size++)] = other;
                } else if (x[static_cast<std::size_t>(other)] != ox ||
                           y[static_cast<std::size_t>(other)] != oy) {
                    return true;
                }
            }
        }
    }
    return false;
}

}  // namespace

std::vector<std::uint64_t> wrappingByCount(int n) {
    return byOpenSites(n, wrapsBits);
}

}  // namespace model
