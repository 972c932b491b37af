#pragma once

#include "engine/HugeBuffer.h"
#include "engine/Lattice.h"
#include "engine/PackedRoot.h"
#include "engine/ShuffledOrder.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <utility>

// The explorer's sweep engines: the sites or bonds of a lattice (Lattice.h) opened one at a time
// into a union-find of one word per site, the root holding its cluster's size (Newman and Ziff,
// "Fast Monte Carlo algorithm for site or bond percolation", Phys. Rev. E 64, 016706, 2001). Both
// keep the size of the largest cluster and the sum of the squared cluster sizes as they go. Sites
// passed to open() must be closed and in range; reset() closes every site again.

// Open boundaries. A root's word also says whether its cluster touches the first row (layer)
// and the last, so the grid spans the moment a join gives one root both. Word is
// std::uint32_t for sides up to maxSide(), std::uint64_t beyond; with Observe false the
// largest cluster and the sum of squares are not kept (the threshold alone needs neither).
// Under site percolation open(s) opens site s; under bond percolation every site is there from
// reset() on and open(e) opens bond e (Lattice.h numbers them).
template <typename Lattice, Model model, typename Word, bool Observe = true>
class LatticeOpenSweep {
public:
    static constexpr bool periodic = false;
    static constexpr Model opens = model;
    static constexpr int bits = std::numeric_limits<Word>::digits;
    static constexpr Word rootBit = Word{1} << (bits - 1);
    static constexpr Word topBit = Word{1} << (bits - 2);
    static constexpr Word bottomBit = Word{1} << (bits - 3);
    static constexpr Word sizeMask = bottomBit - 1;
    static constexpr Word closed = ~Word{0};  // never a root's word: no cluster is that large
    static constexpr int spans = 1;           // what open() returns
    static constexpr int absent = 2;          // a bond the lattice lacks: nothing was opened
    using Grid = Geometry<Lattice, Word>;
    using Element = Word;

    // The largest side whose sites the words can count.
    static constexpr std::int64_t maxSide() {
        std::int64_t n = 1;
        while (power(n + 1) < static_cast<std::int64_t>(sizeMask) && n < 46340) {
            ++n;
        }
        return n;
    }

    explicit LatticeOpenSweep(int side, const std::atomic<bool>* cancel = nullptr)
        : grid(side), words(static_cast<std::size_t>(grid.siteCount())) {
        reset(cancel);
    }

    void reset(const std::atomic<bool>* cancel = nullptr) {
        if constexpr (model == Model::site) {
            inParts(words.size(), cancel, [&](std::size_t from, std::size_t to) {
                std::fill(words.begin() + from, words.begin() + to, closed);
            });
            largestSize = 0;
            squares = 0;
        } else {
            inParts(words.size(), cancel, [&](std::size_t from, std::size_t to) {
                for (auto s = static_cast<Word>(from); s < to; ++s) {
                    words[s] = rootBit | flagsOf(s) | 1;
                }
            });
            largestSize = 1;
            squares = grid.siteCount();
        }
    }

    // Asks for the words a coming open(element) reads: its own and its neighbours'. Forced
    // inline: GCC otherwise takes a function of nothing but prefetches for one without
    // effects and drops the call.
    [[gnu::always_inline]] void prefetch(Word element) const {
        const Word sites = grid.siteCount();
        if constexpr (model == Model::site) {
            const Word far = grid.layerSites();
            __builtin_prefetch(&words[element], 1);
            __builtin_prefetch(&words[element >= far ? element - far : element], 0);
            __builtin_prefetch(&words[element + far < sites ? element + far : element], 0);
        } else {
            const Word site = element / Grid::directions;
            const Word to = site + grid.offset(static_cast<int>(element - site * Grid::directions));
            __builtin_prefetch(&words[site], 1);
            __builtin_prefetch(&words[to < sites ? to : site], 1);
        }
    }

    // Opens `element`: spans when its cluster now touches both the first and the last row,
    // absent when the lattice lacks it, else 0.
    int open(Word element) {
        Word root = element;
        if constexpr (model == Model::site) {
            // A copy the words cannot alias, so that its sides stay in registers rather than
            // being read again after every store to a word.
            const Grid g = grid;
            const typename Grid::Coords c = g.coords(element);
            const Word last = Grid::lastOf(c);
            Word word = rootBit | 1;
            if (last == 0) {
                word |= topBit;
            }
            if (last == g.side() - 1) {
                word |= bottomBit;
            }
            words[element] = word;
            if constexpr (Observe) {
                ++squares;
            }
            g.forEachNeighbour(element, c, [&](Word other) { root = join(root, other); });
        } else {
            const Word site = element / Grid::directions;
            const Word to =
                grid.bondInside(site, static_cast<int>(element - site * Grid::directions));
            if (to == Grid::none) {
                return absent;
            }
            root = join(find(site), to);
        }
        const Word rootWord = words[root];
        if constexpr (Observe) {
            const auto size = static_cast<std::int64_t>(rootWord & sizeMask);
            if (size > largestSize) {
                largestSize = size;
            }
        }
        return (rootWord & (topBit | bottomBit)) == (topBit | bottomBit) ? spans : 0;
    }

    std::int64_t largest() const { return largestSize; }
    // Sum over clusters of size squared.
    std::uint64_t sumOfSquares() const { return squares; }
    bool isOpen(Word site) const { return words[site] != closed; }
    // The root of an open site's cluster, compressing the path on the way (path halving).
    Word find(Word a) { return packedRoot(words, a, rootBit); }
    std::int64_t clusterSize(Word site) {
        return static_cast<std::int64_t>(words[find(site)] & sizeMask);
    }
    // Whether an open site's cluster touches the first row, the last row.
    bool reachesTop(Word site) { return (words[find(site)] & topBit) != 0; }
    bool reachesBottom(Word site) { return (words[find(site)] & bottomBit) != 0; }

private:
    Grid grid;
    HugeBuffer<Word> words;  // a parent's index, or at a root rootBit | flags | size
    std::int64_t largestSize = 0;
    std::uint64_t squares = 0;

    static constexpr std::int64_t power(std::int64_t n) {
        return Lattice::dims == 3 ? n * n * n : n * n;
    }
    Word flagsOf(Word site) const {
        return (grid.inFirstLayer(site) ? topBit : 0) | (grid.inLastLayer(site) ? bottomBit : 0);
    }

    // Joins the cluster of root `root` with that of neighbour `other` if it is open; the
    // joined root, the larger cluster's (Tarjan's union by size).
    Word join(Word root, Word other) {
        if (words[other] == closed) {
            return root;
        }
        Word otherRoot = find(other);
        if (otherRoot == root) {
            return root;
        }
        Word size = words[root] & sizeMask;
        Word otherSize = words[otherRoot] & sizeMask;
        const Word flags = (words[root] | words[otherRoot]) & (topBit | bottomBit);
        if constexpr (Observe) {
            squares += 2 * static_cast<std::uint64_t>(size) * otherSize;
        }
        if (size < otherSize) {
            std::swap(root, otherRoot);
        }
        words[root] = rootBit | flags | (size + otherSize);
        words[otherRoot] = root;
        return root;
    }
};

template <typename Word, bool Observe = true>
using OpenSweep = LatticeOpenSweep<SquareLattice, Model::site, Word, Observe>;

// Periodic boundaries (every axis wraps). Each site also keeps its displacement from its parent
// in the unwrapped lattice; joining two sites already in one cluster closes a loop that wraps
// around the torus when their displacements from the root, and the step between them, do not
// add up (Machta's test, as Newman and Ziff use it). Sites and bonds are opened as in
// LatticeOpenSweep.
template <typename Lattice, Model model>
class LatticeTorusSweep {
public:
    static constexpr bool periodic = true;
    static constexpr Model opens = model;
    static constexpr int dims = Lattice::dims;
    static constexpr int horizontal = 1;  // wrap flags open() returns: along x, y, z
    static constexpr int vertical = 2;
    static constexpr int depth = 4;
    static constexpr int absent = 8;  // a bond the lattice lacks: nothing was opened
    using Grid = Geometry<Lattice, std::uint32_t>;
    using Element = std::int32_t;
    using Offsets = std::array<std::int32_t, dims>;

    explicit LatticeTorusSweep(int side, const std::atomic<bool>* cancel = nullptr)
        : grid(side), nodes(grid.siteCount()) {
        reset(cancel);
    }

    // Each model fills with a node written out as a constant: one fill with the node picked
    // by the model was 20 % slower a site on trials that make their sweep each time.
    void reset(const std::atomic<bool>* cancel = nullptr) {
        if constexpr (model == Model::site) {
            inParts(nodes.size(), cancel, [&](std::size_t from, std::size_t to) {
                std::fill(nodes.begin() + from, nodes.begin() + to, Node{closed, {}});
            });
            largestSize = 0;
            squares = 0;
        } else {
            inParts(nodes.size(), cancel, [&](std::size_t from, std::size_t to) {
                std::fill(nodes.begin() + from, nodes.begin() + to, Node{-1, {}});
            });
            largestSize = 1;
            squares = grid.siteCount();
        }
    }

    // Asks for the nodes a coming open(element) reads: its own and its neighbours' (forced
    // inline, as LatticeOpenSweep's).
    [[gnu::always_inline]] void prefetch(std::int32_t element) const {
        const auto e = static_cast<std::uint32_t>(element);
        if constexpr (model == Model::site) {
            const std::uint32_t far = grid.layerSites();
            const std::uint32_t last = grid.siteCount() - far;
            __builtin_prefetch(&nodes[e], 1);
            __builtin_prefetch(&nodes[e >= far ? e - far : e + last], 0);
            __builtin_prefetch(&nodes[e < last ? e + far : e - last], 0);
        } else {
            const std::uint32_t site = e / Grid::directions;
            const std::uint32_t to =
                site + grid.offset(static_cast<int>(e - site * Grid::directions));
            __builtin_prefetch(&nodes[site], 1);
            __builtin_prefetch(&nodes[to < grid.siteCount() ? to : site], 1);
        }
    }

    // Opens `element`; the directions in which a cluster wraps for the first time because of it
    // are among the flags returned (every wrap this opening closes is reported), or absent.
    int open(std::int32_t element) {
        const auto e = static_cast<std::uint32_t>(element);
        int wraps = 0;
        if constexpr (model == Model::site) {
            nodes[e] = Node{-1, {}};
            ++squares;
            Found here{element, {}};
            const Grid g = grid;  // in registers, as LatticeOpenSweep::open keeps it
            g.forEachNeighbourOnTorus(e, [&](std::uint32_t other, int sign, Step s) {
                join(here, static_cast<std::int32_t>(other), offsets(s, sign), wraps);
            });
            noteLargest(here.root);
        } else {
            const std::uint32_t site = e / Grid::directions;
            const int d = static_cast<int>(e - site * Grid::directions);
            const std::uint32_t to = grid.bondOnTorus(site, d);
            if (to == Grid::none) {
                return absent;
            }
            Found here = find(static_cast<std::int32_t>(site));
            join(here, static_cast<std::int32_t>(to),
                 offsets(Lattice::steps[static_cast<std::size_t>(d)], 1), wraps);
            noteLargest(here.root);
        }
        return wraps;
    }

    std::int64_t largest() const { return largestSize; }
    std::uint64_t sumOfSquares() const { return squares; }
    bool isOpen(std::int32_t site) const {
        return nodes[static_cast<std::size_t>(site)].parent != closed;
    }

    struct Found {
        std::int32_t root;
        Offsets d;  // the site's position minus the root's, unwrapped
    };
    // The root of an open site's cluster and the site's displacement from it (path halving).
    Found find(std::int32_t a) {
        Offsets d{};
        for (;;) {
            Node& node = nodes[static_cast<std::size_t>(a)];
            if (node.parent < 0) {
                return {a, d};
            }
            const Node& parent = nodes[static_cast<std::size_t>(node.parent)];
            if (parent.parent < 0) {
                return {node.parent, add(d, node.d)};
            }
            node.d = add(node.d, parent.d);
            node.parent = parent.parent;
            d = add(d, node.d);
            a = node.parent;
        }
    }

private:
    static constexpr std::int32_t closed = std::numeric_limits<std::int32_t>::min();

    struct Node {
        std::int32_t parent;  // a parent's index, or at a root minus the cluster's size
        Offsets d;            // position minus the parent's position, unwrapped
    };

    Grid grid;
    HugeBuffer<Node> nodes;
    std::int64_t largestSize = 0;
    std::uint64_t squares = 0;

    static Offsets add(Offsets a, const Offsets& b) {
        for (int i = 0; i < dims; ++i) {
            a[i] += b[i];
        }
        return a;
    }
    static Offsets offsets(Step s, int sign) {
        Offsets d{};
        const int axes[3] = {s.x, s.y, s.z};
        for (int i = 0; i < dims; ++i) {
            d[i] = sign * axes[i];
        }
        return d;
    }
    void noteLargest(std::int32_t root) {
        const std::int64_t size = -nodes[static_cast<std::size_t>(root)].parent;
        if (size > largestSize) {
            largestSize = size;
        }
    }

    // Joins the site `here` was found for with the neighbour `other`, `step` away, and keeps
    // `here` its root and displacement: the site need not be looked up again for its next
    // neighbour.
    void join(Found& here, std::int32_t other, const Offsets& step, int& wraps) {
        if (nodes[static_cast<std::size_t>(other)].parent == closed) {
            return;
        }
        const Found there = find(other);
        if (here.root == there.root) {
            // In one cluster: the loop wraps unless the unwrapped positions agree.
            for (int i = 0; i < dims; ++i) {
                if (here.d[i] + step[i] != there.d[i]) {
                    wraps |= 1 << i;
                }
            }
            return;
        }
        Node& a = nodes[static_cast<std::size_t>(here.root)];
        Node& b = nodes[static_cast<std::size_t>(there.root)];
        const std::int64_t sizeA = -a.parent;
        const std::int64_t sizeB = -b.parent;
        squares += 2 * static_cast<std::uint64_t>(sizeA) * static_cast<std::uint64_t>(sizeB);
        // The other root's position relative to this one: there - here displacements + step.
        Offsets r{};
        for (int i = 0; i < dims; ++i) {
            r[i] = here.d[i] + step[i] - there.d[i];
        }
        if (sizeA >= sizeB) {
            a.parent = static_cast<std::int32_t>(-(sizeA + sizeB));
            b = Node{here.root, r};
            return;
        }
        b.parent = static_cast<std::int32_t>(-(sizeA + sizeB));
        for (int i = 0; i < dims; ++i) {
            r[i] = -r[i];
            here.d[i] += r[i];
        }
        a = Node{there.root, r};
        here.root = there.root;
    }
};

using PeriodicSweep = LatticeTorusSweep<SquareLattice, Model::site>;

// The order is computed a batch at a time into a small buffer, and the words of the site
// `sweepLookahead` places ahead are asked for as the sweep goes. Computing the order in its
// own tight loop keeps the sweep's loop short, so more of its cache misses overlap. Batches of
// 64, 256 and 1024 and distances of 8, 16 and 32 were measured at 4096 a side; these were
// fastest.
constexpr std::uint32_t sweepBatch = 1024;
constexpr std::uint32_t sweepLookahead = 32;

// Opens the sites of `order`, from its first position, one after another into `engine`, calling
// visit(site, opened) after each opening (opened counts from 1) until it returns false or every
// site is open. The order may be drawn up to two batches beyond the last site visited. Once
// `cancel` (if given) is set, the sweep ends at the next batch, so a huge grid's trial stops
// soon too; the caller then discards it. `sites` (if given) is advanced by each batch opened,
// so a huge trial can show its progress; the sweep answers how much it added, for the caller
// to take back once the trial is counted whole. The order is a ShuffledOrder, or anything with
// its size() and fill() (the benchmarks feed one from memory).
template <typename Engine, typename Order, typename Visit>
std::int64_t sweepInOrder(Engine& engine, Order& order, Visit visit,
                          const std::atomic<bool>* cancel = nullptr,
                          std::atomic<std::int64_t>* sites = nullptr) {
    const std::uint32_t cells = order.size();
    // Two batches side by side, so the look-ahead can reach into the next one.
    std::array<std::uint32_t, std::size_t{2} * sweepBatch> coming{};
    auto fill = [&](std::uint32_t from, std::uint32_t* into) {
        if (from < cells) {
            order.fill(std::min(cells - from, sweepBatch), into);
        }
    };
    fill(0, coming.data());
    fill(sweepBatch, coming.data() + sweepBatch);
    for (std::uint32_t i = 0; i < sweepLookahead && i < cells; ++i) {
        engine.prefetch(coming[i]);
    }
    std::int64_t added = 0;
    for (std::uint32_t base = 0; base < cells; base += sweepBatch) {
        if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) {
            return added;
        }
        if (sites != nullptr && base > 0) {
            sites->fetch_add(sweepBatch, std::memory_order_relaxed);
            added += sweepBatch;
        }
        const std::uint32_t end = std::min(cells, base + sweepBatch);
        for (std::uint32_t opened = base; opened < end; ++opened) {
            if (opened + sweepLookahead < cells) {
                engine.prefetch(coming[opened - base + sweepLookahead]);
            }
            if (!visit(coming[opened - base], opened + 1)) {
                return added;
            }
        }
        // The next batch moves to the front and the one after it is computed.
        std::copy(coming.begin() + sweepBatch, coming.end(), coming.begin());
        fill(base + 2 * sweepBatch, coming.data() + sweepBatch);
    }
    return added;
}
