#include "exact/LatticeWrapping.h"

#include "exact/CountStates.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int maxSide = 8;  // beyond what either lattice's states fit in memory
constexpr int maxSlots = 2 * maxSide + 1;

// A state: slots 0 .. n-1 the frontier, n .. 2n-1 the first row, 2n (triangular) the site
// above-left of the next one; each a cluster label (0 closed, numbered 1, 2, ... in order of
// first appearance) and its horizontal winding relative to the cluster's first slot, kept as
// winding + 128.
constexpr int windingBias = 128;

constexpr std::size_t keySlots = 20;  // the slots, rounded up to whole words

struct Torus {
    std::array<std::uint8_t, keySlots> label{};
    std::array<std::uint8_t, keySlots> winding{};

    bool operator==(const Torus& o) const { return std::memcmp(this, &o, sizeof(Torus)) == 0; }
};

using States = exact::CountStates<Torus, exact::WordsHash<Torus>>;

// A state being changed: its slots and, in the last, the site being added.
struct Work {
    std::array<int, maxSlots + 1> label{};
    std::array<int, maxSlots + 1> winding{};
};

constexpr int added = maxSlots;  // the slot of the site being added
constexpr int newLabel = 1000;   // its own label, until it joins a cluster

Work unpack(const Torus& t) {
    Work w;
    for (std::size_t i = 0; i < static_cast<std::size_t>(maxSlots); ++i) {
        w.label[i] = t.label[i];
        w.winding[i] = t.label[i] == 0 ? 0 : int{t.winding[i]} - windingBias;
    }
    return w;
}

Torus canonical(const Work& w, int slots) {
    std::array<int, maxSlots + 1> from{};  // old labels in order of appearance
    std::array<int, maxSlots + 1> base{};
    int next = 0;
    Torus t;
    for (int i = 0; i < slots; ++i) {
        const auto s = static_cast<std::size_t>(i);
        const int old = w.label[s];
        if (old == 0) {
            continue;
        }
        int at = 0;
        while (at < next && from[static_cast<std::size_t>(at)] != old) {
            ++at;
        }
        if (at == next) {
            from[static_cast<std::size_t>(next)] = old;
            base[static_cast<std::size_t>(next)] = w.winding[s];
            ++next;
        }
        const int winding = w.winding[s] - base[static_cast<std::size_t>(at)];
        if (winding < -windingBias || winding >= windingBias) {
            throw std::logic_error("a winding beyond a byte in the torus's transfer matrix");
        }
        t.label[s] = static_cast<std::uint8_t>(at + 1);
        t.winding[s] = static_cast<std::uint8_t>(winding + windingBias);
    }
    return t;
}

// Joins the added site to the site in `slot`, whose unwrapped copy next to it has winding e
// more than the added site's; whether that closes a wrapping cycle.
bool join(Work& w, int slots, int slot, int e) {
    const auto s = static_cast<std::size_t>(slot);
    const int other = w.label[s];
    if (other == 0) {
        return false;
    }
    const int expected = w.winding[added] + e;
    if (other == w.label[added]) {
        return w.winding[s] != expected;
    }
    const int shift = expected - w.winding[s];
    for (int i = 0; i < slots; ++i) {
        if (w.label[static_cast<std::size_t>(i)] == other) {
            w.label[static_cast<std::size_t>(i)] = w.label[added];
            w.winding[static_cast<std::size_t>(i)] += shift;
        }
    }
    return false;
}

// A neighbour of the added site among the earlier ones: its slot and winding offset.
struct Link {
    int slot;
    int e;
};

struct Lattice {
    LatticeKind kind;
    Model model;
    int n;
    int slots() const { return 2 * n + (kind == LatticeKind::triangular ? 1 : 0); }

    // The earlier sites (r, c) is joined to, within the rows added so far.
    std::vector<Link> links(int r, int c) const {
        std::vector<Link> l;
        if (r > 0) {
            l.push_back({c, 0});  // up
        }
        if (c > 0) {
            l.push_back({c - 1, 0});  // left
        }
        if (c == n - 1 && n > 1) {
            l.push_back({0, 1});  // across the row's wrap to (r, 0)
        }
        if (kind == LatticeKind::triangular && r > 0) {
            // Up-left: kept aside, or at the row's start (r - 1, n - 1), one winding back.
            l.push_back(c > 0 ? Link{2 * n, 0} : Link{n - 1, -1});
        }
        return l;
    }
};

// Whether joining the last row (the frontier) to the first across the seam wraps, the seam's
// bonds `open` (bit c: (n-1, c) to (0, c); on the triangular lattice bit n + c: (n-1, c) to
// (0, c+1)): a union-find over the clusters, each with its frame's offset from its parent's.
bool seamWraps(const Torus& t, const Lattice& lattice, std::uint32_t open) {
    const int n = lattice.n;
    struct Node {
        int parent;
        int dx;
        int dy;
    };
    std::array<Node, maxSlots + 2> nodes{};
    for (int i = 0; i < maxSlots + 2; ++i) {
        nodes[static_cast<std::size_t>(i)] = Node{i, 0, 0};
    }
    auto find = [&](int a) {
        Node offset{a, 0, 0};
        while (nodes[static_cast<std::size_t>(offset.parent)].parent != offset.parent) {
            const Node& up = nodes[static_cast<std::size_t>(offset.parent)];
            offset = Node{up.parent, offset.dx + up.dx, offset.dy + up.dy};
        }
        return offset;
    };
    const auto windingOf = [&](int slot) {
        return int{t.winding[static_cast<std::size_t>(slot)]} - windingBias;
    };
    const int seams = lattice.kind == LatticeKind::triangular ? 2 * n : n;
    for (int b = 0; b < seams; ++b) {
        if (((open >> b) & 1U) == 0) {
            continue;
        }
        const int c = b % n;
        const int last = c;
        const bool diagonal = b >= n;
        const int to = diagonal ? (c + 1) % n : c;
        const int first = n + to;
        if (t.label[static_cast<std::size_t>(last)] == 0 ||
            t.label[static_cast<std::size_t>(first)] == 0) {
            continue;
        }
        // The first row's copy sits one winding down, and across by the step's wrap.
        const int across = diagonal && c == n - 1 ? 1 : 0;
        const Node a = find(t.label[static_cast<std::size_t>(last)]);
        const Node f = find(t.label[static_cast<std::size_t>(first)]);
        const int wantX = a.dx + windingOf(last) - windingOf(first) + across;
        const int wantY = a.dy + 1;
        if (a.parent == f.parent) {
            if (f.dx != wantX || f.dy != wantY) {
                return true;
            }
            continue;
        }
        nodes[static_cast<std::size_t>(f.parent)] = Node{a.parent, wantX - f.dx, wantY - f.dy};
    }
    return false;
}

std::size_t wordsOfCounts(std::int64_t elements) {
    const auto e = static_cast<double>(elements);
    const double bits = (std::lgamma(e + 1) - 2 * std::lgamma(e / 2 + 1)) / std::log(2.0);
    return static_cast<std::size_t>((bits + 1) / 64) + 1;
}

}  // namespace

bool latticeWrappingCounted(LatticeKind lattice, Model model) {
    return (lattice == LatticeKind::square && model == Model::bond) ||
           (lattice == LatticeKind::triangular && model == Model::site);
}

int maxLatticeWrappingSide(LatticeKind lattice, Model model) {
    if (!latticeWrappingCounted(lattice, model)) {
        return 0;
    }
    return model == Model::bond ? 6 : 7;
}

std::uint64_t latticeWrappingBytesEstimate(LatticeKind lattice, Model model, int n) {
    // The states of the widest step, as measured: they grow about 20 times a size under bonds
    // and 11 under triangular sites.
    constexpr std::array<double, 9> bonds = {0, 0, 26, 545, 12050, 248577, 4888494, 9.8e7, 2e9};
    constexpr std::array<double, 9> sites = {0, 2, 9, 135, 2184, 27177, 309578, 3350647, 3.7e7};
    const auto at = static_cast<std::size_t>(std::clamp(n, 0, 8));
    const bool bond = lattice == LatticeKind::square && model == Model::bond;
    const double states = (bond ? bonds : sites)[at];
    const std::int64_t elements = bond ? std::int64_t{2} * n * n : std::int64_t{n} * n;
    // Every count of the widest step in the final width, a quarter more for the next step's
    // growing, and the keys and hashes of both steps (7 GiB resident at 6 x 6 bonds, of which
    // 5.3 GB counts; 2.9 GiB at 7 x 7 triangular sites, 1.3 GB counts).
    const double words =
        states * static_cast<double>(elements + 1) * static_cast<double>(wordsOfCounts(elements));
    return static_cast<std::uint64_t>(words * sizeof(std::uint64_t) * 1.25 + states * 400);
}

SpanningCounts latticeWrappingCounts(LatticeKind lattice, Model model, int n,
                                     std::uint64_t memoryLimit, const std::atomic<bool>* cancel) {
    if (!latticeWrappingCounted(lattice, model) || n < (model == Model::bond ? 2 : 1) ||
        n > maxLatticeWrappingSide(lattice, model)) {
        throw std::invalid_argument(
            "latticeWrappingCounts: square bonds (2 to 6) or triangular sites (1 to 7), not " +
            std::string(latticeName(lattice)) + " " + modelName(model) + " " + std::to_string(n));
    }
    const Lattice torus{lattice, model, n};
    const int slots = torus.slots();
    const bool bonds = model == Model::bond;
    const std::int64_t elements = bonds ? std::int64_t{2} * n * n : std::int64_t{n} * n;
    const std::size_t finalWords = wordsOfCounts(elements);
    exact::Budget budget(memoryLimit);
    exact::ChunkPool pool(&budget);
    std::array<States, 2> arenas{States(&pool), States(&pool)};
    exact::Absorbed wrapped(finalWords, static_cast<std::size_t>(elements) + 1);
    SpanningCounts result;
    result.n = n;
    result.periodic = true;
    result.lattice = lattice;
    result.model = model;

    std::size_t current = 0;
    arenas[current].clear(1, 1, 1);
    arenas[current].at(Torus{})[0] = 1;
    std::size_t done = 0;
    for (int site = 0; site < n * n; ++site) {
        if (cancel != nullptr && *cancel) {
            throw ExactCancelled("the exact counting was cancelled");
        }
        const int r = site / n;
        const int c = site % n;
        const std::vector<Link> links = torus.links(r, c);
        // Under bonds each link is a bond, open or closed; under sites the site is.
        const std::size_t adds = bonds ? links.size() : 1;
        const std::size_t words = std::min(finalWords, (done + adds) / 64 + 1);
        for (std::size_t e = 0; e < adds; ++e) {
            wrapped.anySite(done + e);
        }
        States& from = arenas[current];
        States& to = arenas[1 - current];
        if (words > from.words) {
            from.widen(words);
        }
        to.clear(from.size() * 2, done + adds + 1, words);
        const auto slot = static_cast<std::size_t>(c);
        const std::size_t aside = std::size_t{2} * static_cast<std::size_t>(n);
        for (std::size_t s = 0; s < from.size(); ++s) {
            const Work w = unpack(from.keys[s]);
            const std::uint64_t* counts = from.of(s);
            // The site above leaves the row's slots for the one aside (the next site's
            // above-left), and in the first row the site is the first row's too.
            const auto place = [&](Work& next) {
                if (lattice == LatticeKind::triangular) {
                    next.label[aside] = c + 1 < n ? next.label[slot] : 0;
                    next.winding[aside] = c + 1 < n ? next.winding[slot] : 0;
                }
                next.label[slot] = next.label[added];
                next.winding[slot] = next.winding[added];
                if (r == 0) {
                    next.label[slot + static_cast<std::size_t>(n)] = next.label[added];
                    next.winding[slot + static_cast<std::size_t>(n)] = next.winding[added];
                }
                next.label[added] = 0;
                next.winding[added] = 0;
            };
            const auto into = [&](Work& next, unsigned shift, bool wraps) {
                if (wraps) {
                    wrapped.add(counts, words, done, static_cast<int>(shift));
                    return;
                }
                // A cluster's slots may be left as they were joined: renumber them.
                exact::addCounts(words, to.at(canonical(next, slots)), counts, done,
                                 static_cast<int>(shift));
            };
            const unsigned subsets = bonds ? 1U << links.size() : 2U;
            for (unsigned open = 0; open < subsets; ++open) {
                Work next = w;
                bool wraps = false;
                unsigned shift = 0;
                if (bonds || open == 1) {
                    next.label[added] = newLabel;
                    next.winding[added] = 0;
                    for (std::size_t l = 0; l < links.size(); ++l) {
                        if (!bonds || ((open >> l) & 1U) != 0) {
                            wraps = join(next, slots, links[l].slot, links[l].e) || wraps;
                        }
                    }
                    shift = bonds ? static_cast<unsigned>(__builtin_popcount(open)) : 1;
                } else {
                    next.label[added] = 0;
                }
                place(next);
                into(next, shift, wraps);
            }
            from.doneWith(s);
        }
        from.clear(1, 1, 1);
        result.largestStateCount = std::max(result.largestStateCount, to.size());
        current = 1 - current;
        done += adds;
    }
    // The seam: the last row joined to the first, its bonds open or closed (under sites every
    // seam link joins two open sites).
    const States& final = arenas[current];
    const int seams = lattice == LatticeKind::triangular ? 2 * n : n;
    if (bonds) {
        for (int e = 0; e < seams; ++e) {
            wrapped.anySite(done + static_cast<std::size_t>(e));
        }
    }
    for (std::size_t s = 0; s < final.size(); ++s) {
        if (bonds) {
            for (std::uint32_t open = 0; open < (1U << seams); ++open) {
                if (seamWraps(final.keys[s], torus, open)) {
                    wrapped.add(final.of(s), final.words, done, __builtin_popcount(open));
                }
            }
        } else if (seamWraps(final.keys[s], torus, (1U << seams) - 1)) {
            wrapped.add(final.of(s), final.words, done, 0);
        }
    }
    result.spanning = wrapped.bigCounts();
    result.bytes = budget.peak * sizeof(std::uint64_t);
    return result;
}
