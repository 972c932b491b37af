#include "Scenarios.h"

#include "LatticeModels.h"

#include "Models.h"
#include "StdoutRedirect.h"
#include "core/Percolation.h"
#include "core/UnionFind.h"
#include "engine/Sweep.h"

#include <algorithm>
#include <type_traits>

#include <iostream>
#include <streambuf>
#include <vector>

namespace scenario {
namespace {

class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : at(data), end(data + size) {}
    bool done() const { return at == end; }
    unsigned next() { return at == end ? 0U : *at++; }

private:
    const std::uint8_t* at;
    const std::uint8_t* end;
};

class NullBuffer : public std::streambuf {
protected:
    int overflow(int c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char* /*s*/, std::streamsize n) override { return n; }
};

class DiscardStdout {
    NullBuffer sink;
    StdoutRedirect redirect{&sink};
};

std::string atStep(int step, const std::string& what) {
    return "step " + std::to_string(step) + ": " + what;
}

bool sameState(const UnionFind& a, const UnionFind& b) {
    return a.parents == b.parents && a.groupSize == b.groupSize && a.groupCount == b.groupCount &&
           a.compareCount == b.compareCount;
}

std::string checkUnify(UnionFind& uf, model::Labels& labels, int a, int b) {
    const int n = uf.elementCount;
    if (a < 0 || a >= n || b < 0 || b >= n) {
        const UnionFind before = uf;
        if (uf.unify(a, b) != -1) {
            return "unify out of range did not return -1";
        }
        return sameState(uf, before) ? "" : "unify out of range changed the structure";
    }
    const int rootA = model::rootOf(uf, a);
    const int rootB = model::rootOf(uf, b);
    const int lengthA = uf.pathLengthUF(a);
    const int lengthB = uf.pathLengthUF(b);
    const bool aWins = !uf.doCompression || uf.groupSize[rootA] >= uf.groupSize[rootB];
    const int groups = uf.groupCount;
    const auto compares = uf.compareCount;

    const int result = uf.unify(a, b);

    if (result != model::rootOf(uf, a) || result != model::rootOf(uf, b)) {
        return "unify did not return the joined root";
    }
    if (rootA == rootB) {
        if (result != rootA || uf.groupCount != groups) {
            return "unify of joined terms changed the grouping";
        }
    } else {
        if (uf.groupCount != groups - 1) {
            return "join did not reduce groupCount by one";
        }
        if (result != (aWins ? rootA : rootB)) {
            return "join hung the wrong root";
        }
    }
    const auto added = uf.compareCount - compares;
    if (!uf.doCompression && added != lengthA + lengthB) {
        return "finds without compression did not count their steps";
    }
    if (uf.doCompression && added < std::int64_t{2} * lengthB) {
        return "compressing find counted too little";
    }
    labels.join(a, b);
    return "";
}

std::string checkFind(UnionFind& uf, int a) {
    const int root = model::rootOf(uf, a);
    const int length = uf.pathLengthUF(a);
    const auto compares = uf.compareCount;
    if (uf.getGroup(a) != root) {
        return "getGroup returned a wrong root";
    }
    const auto expected = uf.doCompression ? 2 * length : length;
    if (uf.compareCount - compares != expected) {
        return "getGroup counted " + std::to_string(uf.compareCount - compares) + ", expected " +
               std::to_string(expected);
    }
    if (uf.doCompression && uf.pathLengthUF(a) > 1) {
        return "getGroup did not compress";
    }
    return "";
}

std::string checkRandomUnions(UnionFind& uf, model::Labels& labels, int k) {
    const int groups = uf.groupCount;
    uf.randomUnions(k);
    // Joins only merge: every old group must lie within one new group.
    std::vector<int> rootOfLabel(labels.label.size(), -1);
    for (int i = 0; i < uf.elementCount; ++i) {
        const int r = model::rootOf(uf, i);
        int& seen = rootOfLabel[labels.label[i]];
        if (seen == -1) {
            seen = r;
        } else if (seen != r) {
            return "randomUnions split a group";
        }
    }
    if (uf.groupCount > groups || uf.groupCount < groups - k) {
        return "randomUnions changed groupCount by more than its calls";
    }
    labels.adopt(uf);
    return "";
}

}  // namespace

std::string exerciseUnionFind(const std::uint8_t* data, std::size_t size) {
    DiscardStdout quiet;
    Bytes in(data, size);
    const int n = static_cast<int>(in.next() % 65);
    const unsigned flags = in.next();
    UnionFind uf(n, (flags & 2U) != 0, (flags & 1U) != 0);
    model::Labels labels(n);
    if (uf.accessCount != std::int64_t{2} * n || uf.compareCount != 0) {
        return "construction counters";
    }
    auto anyId = [&] { return static_cast<int>(in.next() % static_cast<unsigned>(n + 4)) - 2; };
    auto validId = [&] { return static_cast<int>(in.next() % static_cast<unsigned>(n)); };

    for (int step = 0; !in.done(); ++step) {
        const unsigned op = in.next() % 8;
        const auto compares = uf.compareCount;
        std::string failure;
        if (op < 4) {
            const int a = anyId();
            const int b = anyId();
            failure = checkUnify(uf, labels, a, b);
        } else if (n == 0) {
            continue;  // the remaining operations need a valid id
        } else if (op == 4) {
            failure = checkFind(uf, validId());
        } else if (op == 5) {
            const int a = validId();
            const int b = validId();
            if (uf.isConnected(a, b) != labels.connected(a, b)) {
                failure = "isConnected disagrees with the model";
            }
        } else if (op == 6) {
            uf.compressAll();
            for (int i = 0; i < n && failure.empty(); ++i) {
                if (uf.pathLengthUF(i) > 1) {
                    failure = "compressAll left a long path";
                }
            }
        } else {
            failure = checkRandomUnions(uf, labels, static_cast<int>(in.next() % 6));
        }
        if (failure.empty() && uf.compareCount < compares) {
            failure = "compareCount went down";
        }
        if (failure.empty()) {
            failure = model::checkInvariants(uf);
        }
        if (failure.empty()) {
            failure = model::checkPartition(uf, labels);
        }
        if (!failure.empty()) {
            return atStep(step, failure);
        }
    }
    return "";
}

std::string exerciseGrid(const std::uint8_t* data, std::size_t size) {
    DiscardStdout quiet;
    Bytes in(data, size);
    const int n = static_cast<int>(in.next() % 13);
    const unsigned flags = in.next();
    Percolation p(n, (flags & 2U) != 0, (flags & 1U) != 0);

    model::Cells open(static_cast<std::size_t>(n), std::vector<bool>(static_cast<std::size_t>(n)));
    // The main structure: top and bottom rows joined to their elements from the start, and
    // every open cell joined to its open neighbours.
    const int top = n * n;
    const int bottom = n * n + 1;
    model::Labels joined(n * n + 2);
    for (int c = 0; c < n; ++c) {
        joined.join(top, c);
        joined.join(bottom, (n - 1) * n + c);
    }
    int openCount = 0;
    auto coordinate = [&] {
        return static_cast<int>(in.next() % static_cast<unsigned>(n + 2)) - 1;
    };
    auto inside = [&](int r, int c) { return r >= 0 && r < n && c >= 0 && c < n; };

    auto check = [&]() -> std::string {
        if (p.openCount != openCount || p.numberOfOpenSites() != openCount) {
            return "open count";
        }
        if (p.percolates() != model::percolates(open)) {
            return "percolates() disagrees with a flood fill";
        }
        std::string failure = model::checkInvariants(p.uf);
        return failure.empty() ? model::checkPartition(p.uf, joined) : failure;
    };

    for (int step = 0;; ++step) {
        const std::string failure = check();
        if (!failure.empty()) {
            return atStep(step, failure);
        }
        if (in.done()) {
            return "";
        }

        const unsigned op = in.next() % 4;
        const int r = coordinate();
        const int c = coordinate();
        if (op == 2) {
            const model::Cells full = model::floodFromTop(open);
            for (int i = 0; i < n; ++i) {
                for (int j = 0; j < n; ++j) {
                    if (p.isFull(i, j) != full[i][j]) {
                        return atStep(step, "isFull disagrees with a flood fill");
                    }
                }
            }
            continue;
        }
        bool refused = false;
        try {
            if (op == 3) {
                const bool answer = p.isOpen(r, c);
                if (inside(r, c) && answer != open[r][c]) {
                    return atStep(step, "isOpen disagrees with the model");
                }
            } else {
                p.doOpen(r, c);
            }
        } catch (const char* message) {
            refused = std::string(message) == "doOpen(): row or col is out of range";
        }
        if (refused == inside(r, c)) {
            return atStep(step, "a cell was refused, or accepted, wrongly");
        }
        if (op != 3 && inside(r, c) && !open[r][c]) {
            open[r][c] = true;
            ++openCount;
            const int cell = r * n + c;
            const int neighbours[4][2] = {{r - 1, c}, {r + 1, c}, {r, c - 1}, {r, c + 1}};
            for (const auto& nb : neighbours) {
                if (inside(nb[0], nb[1]) && open[nb[0]][nb[1]]) {
                    joined.join(nb[0] * n + nb[1], cell);
                }
            }
        }
    }
}

namespace {

template <typename Engine>
std::string checkSweep(Engine& engine, const model::Clusters& want) {
    if (engine.largest() != want.largest()) {
        return "largest cluster " + std::to_string(engine.largest()) + ", not " +
               std::to_string(want.largest());
    }
    if (engine.sumOfSquares() != want.sumOfSquares()) {
        return "sum of squared sizes";
    }
    // Two open sites share a root exactly when they share a label.
    std::vector<long long> rootOfLabel(want.sizes.size(), -1);
    for (std::size_t site = 0; site < want.label.size(); ++site) {
        const int label = want.label[site];
        const auto at = static_cast<typename Engine::Element>(site);
        if (label < 0) {
            if (engine.isOpen(at)) {
                return "a closed site reads as open";
            }
            continue;
        }
        long long root = 0;
        if constexpr (Engine::periodic) {
            root = engine.find(at).root;
        } else {
            root = static_cast<long long>(engine.find(at));
        }
        long long& known = rootOfLabel[static_cast<std::size_t>(label)];
        if (known < 0) {
            known = root;
        } else if (known != root) {
            return "one cluster has two roots";
        }
    }
    std::sort(rootOfLabel.begin(), rootOfLabel.end());
    if (std::adjacent_find(rootOfLabel.begin(), rootOfLabel.end()) != rootOfLabel.end()) {
        return "two clusters share a root";
    }
    return "";
}

// Opens the elements the bytes pick, one at a time, into `engine`, checking it against the
// labelling after each.
template <typename Engine>
std::string sweepAgainstLabelling(Bytes& in, LatticeKind lattice, int n, bool periodic) {
    constexpr Model model = Engine::opens;
    Engine engine(n);
    const std::vector<model::Bond> bonds = model::latticeBonds(lattice, n, periodic);
    const std::size_t sites = lattice == LatticeKind::cubic ? static_cast<std::size_t>(n) * n * n
                                                            : static_cast<std::size_t>(n) * n;
    const std::size_t elements = model == Model::site ? sites : bonds.size();
    std::vector<bool> open(elements, false);
    std::vector<std::size_t> closed(elements);
    for (std::size_t i = 0; i < elements; ++i) {
        closed[i] = i;
    }
    // A bond lattice of one row spans before any bond opens.
    bool spanned = model == Model::bond && n == 1 && !periodic;
    int wrapped = 0;
    for (int step = 0; !closed.empty() && !in.done(); ++step) {
        const unsigned pick = in.next() << 8U | in.next();
        const std::size_t at = pick % closed.size();
        const std::size_t element = closed[at];
        closed[at] = closed.back();
        closed.pop_back();
        open[element] = true;
        const int flags = engine.open(static_cast<typename Engine::Element>(element));
        const bool lacking = model == Model::bond && bonds[element].to < 0;
        if ((flags == Engine::absent) != lacking) {
            return atStep(step, "an element the lattice lacks, or has, was taken the other way");
        }
        const model::Clusters want = model::latticeClusters(open, lattice, model, n, periodic);
        if constexpr (Engine::periodic) {
            wrapped |= flags == Engine::absent ? 0 : flags;
            if (((wrapped & Engine::horizontal) != 0) != want.wrapsHorizontally ||
                ((wrapped & Engine::vertical) != 0) != want.wrapsVertically ||
                ((wrapped & Engine::depth) != 0) != want.wrapsDeep) {
                return atStep(step, "wrapping disagrees with the labelling");
            }
        } else {
            spanned = spanned || flags == Engine::spans;
            if (spanned != want.spans) {
                return atStep(step, "spanning disagrees with the labelling");
            }
        }
        const std::string failure = checkSweep(engine, want);
        if (!failure.empty()) {
            return atStep(step, failure);
        }
    }
    return "";
}

}  // namespace

std::string exerciseSweep(const std::uint8_t* data, std::size_t size) {
    Bytes in(data, size);
    const unsigned side = in.next();
    const unsigned choice = in.next();
    const bool periodic = (choice & 1U) != 0;
    const auto lattice = static_cast<LatticeKind>((choice >> 1U) % 4);
    const Model opens = (choice & 8U) != 0 ? Model::bond : Model::site;
    int n = lattice == LatticeKind::cubic ? static_cast<int>(side % 5) + 1
                                          : static_cast<int>(side % 12) + 1;
    if (lattice == LatticeKind::honeycomb && periodic && n % 2 != 0) {
        ++n;  // the brick wall's torus needs an even side
    }
    return withLattice(lattice, [&](auto l) {
        using L = decltype(l);
        return withModel(opens, [&](auto m) {
            constexpr Model M = decltype(m)::value;
            return periodic ? sweepAgainstLabelling<LatticeTorusSweep<L, M>>(in, lattice, n, true)
                            : sweepAgainstLabelling<LatticeOpenSweep<L, M, std::uint32_t>>(
                                  in, lattice, n, false);
        });
    });
}

}  // namespace scenario
