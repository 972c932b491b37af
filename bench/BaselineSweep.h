#pragma once

// The square lattice's site sweeps and their batch loop as they were before the engine was
// written against a lattice description, kept as they were so the benchmark can show the
// lattice-generic engine costs the square lattice's site sweep nothing.

#include "engine/HugeBuffer.h"
#include "engine/ShuffledOrder.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <utility>

namespace baseline {

// Open boundaries. A root's word also says whether its cluster touches the top row and the
// bottom row, so the grid spans the moment a join gives one root both. Word is std::uint32_t
// for sides up to maxSide(), std::uint64_t beyond; with Observe false the largest cluster and
// the sum of squares are not kept (the threshold alone needs neither).
template <typename Word, bool Observe = true>
class OpenSweep {
public:
    static constexpr int bits = std::numeric_limits<Word>::digits;
    static constexpr Word rootBit = Word{1} << (bits - 1);
    static constexpr Word topBit = Word{1} << (bits - 2);
    static constexpr Word bottomBit = Word{1} << (bits - 3);
    static constexpr Word sizeMask = bottomBit - 1;
    static constexpr Word closed = ~Word{0};  // never a root's word: no cluster is that large

    // The largest side whose cells the words can count.
    static constexpr std::int64_t maxSide() {
        std::int64_t n = 1;
        while ((n + 1) * (n + 1) < static_cast<std::int64_t>(sizeMask) && n < 46340) {
            ++n;
        }
        return n;
    }

    explicit OpenSweep(int side)
        : n(static_cast<Word>(side)), words(static_cast<std::size_t>(side) * side) {
        reset();
    }

    void reset() {
        std::fill(words.begin(), words.end(), closed);
        largestSize = 0;
        squares = 0;
    }

    // Asks for the words a coming open(site) reads: its own and its neighbours'. Forced
    // inline: GCC otherwise takes a function of nothing but prefetches for one without
    // effects and drops the call.
    [[gnu::always_inline]] void prefetch(Word site) const {
        const auto cells = static_cast<Word>(words.size());
        __builtin_prefetch(&words[site], 1);
        __builtin_prefetch(&words[site >= n ? site - n : site], 0);
        __builtin_prefetch(&words[site + n < cells ? site + n : site], 0);
    }

    // Opens `site`; whether its cluster now touches both the top and the bottom row.
    bool open(Word site) {
        const Word row = site / n;
        const Word col = site - row * n;
        Word word = rootBit | 1;
        if (row == 0) {
            word |= topBit;
        }
        if (row == n - 1) {
            word |= bottomBit;
        }
        words[site] = word;
        if constexpr (Observe) {
            ++squares;
        }
        Word root = site;
        if (row > 0) {
            root = join(root, site - n);
        }
        if (row < n - 1) {
            root = join(root, site + n);
        }
        if (col > 0) {
            root = join(root, site - 1);
        }
        if (col < n - 1) {
            root = join(root, site + 1);
        }
        const Word rootWord = words[root];
        if constexpr (Observe) {
            const auto size = static_cast<std::int64_t>(rootWord & sizeMask);
            if (size > largestSize) {
                largestSize = size;
            }
        }
        return (rootWord & (topBit | bottomBit)) == (topBit | bottomBit);
    }

    std::int64_t largest() const { return largestSize; }
    // Sum over clusters of size squared.
    std::uint64_t sumOfSquares() const { return squares; }
    bool isOpen(Word site) const { return words[site] != closed; }
    // The root of an open site's cluster, compressing the path on the way (path halving).
    Word find(Word a) {
        for (;;) {
            const Word parent = words[a];
            if (parent >= rootBit) {
                return a;
            }
            const Word grandparent = words[parent];
            if (grandparent >= rootBit) {
                return parent;
            }
            words[a] = grandparent;
            a = grandparent;
        }
    }
    std::int64_t clusterSize(Word site) {
        return static_cast<std::int64_t>(words[find(site)] & sizeMask);
    }
    // Whether an open site's cluster touches the top row, the bottom row.
    bool reachesTop(Word site) { return (words[find(site)] & topBit) != 0; }
    bool reachesBottom(Word site) { return (words[find(site)] & bottomBit) != 0; }

private:
    Word n;
    HugeBuffer<Word> words;  // a parent's index, or at a root rootBit | flags | size
    std::int64_t largestSize = 0;
    std::uint64_t squares = 0;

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

// Periodic boundaries (an n x n torus). Each site also keeps its displacement from its parent
// in the unwrapped plane; joining two sites already in one cluster closes a loop that wraps
// around the torus when their displacements from the root, and the step between them, do not
// add up (Machta's test, as Newman and Ziff use it).
class PeriodicSweep {
public:
    static constexpr int horizontal = 1;  // wrap flags open() returns
    static constexpr int vertical = 2;

    explicit PeriodicSweep(int side) : n(side), nodes(static_cast<std::size_t>(side) * side) {
        reset();
    }

    void reset() {
        std::fill(nodes.begin(), nodes.end(), Node{closed, 0, 0});
        largestSize = 0;
        squares = 0;
    }

    // Asks for the nodes a coming open(site) reads: its own and its neighbours' (forced
    // inline, as OpenSweep's).
    [[gnu::always_inline]] void prefetch(std::int32_t site) const {
        const std::int32_t row = site / n;
        const std::int32_t last = n * n - n;
        __builtin_prefetch(&nodes[static_cast<std::size_t>(site)], 1);
        __builtin_prefetch(&nodes[static_cast<std::size_t>(row > 0 ? site - n : site + last)], 0);
        __builtin_prefetch(&nodes[static_cast<std::size_t>(row < n - 1 ? site + n : site - last)],
                           0);
    }

    // Opens `site`; the directions in which a cluster wraps for the first time because of it
    // are among the flags returned (every wrap this opening closes is reported).
    int open(std::int32_t site) {
        const std::int32_t row = site / n;
        const std::int32_t col = site - row * n;
        nodes[static_cast<std::size_t>(site)] = Node{-1, 0, 0};
        ++squares;
        const std::int32_t last = n * n - n;
        int wraps = 0;
        std::int32_t root = site;
        root = join(root, site, row > 0 ? site - n : site + last, 0, -1, wraps);
        root = join(root, site, row < n - 1 ? site + n : site - last, 0, 1, wraps);
        root = join(root, site, col > 0 ? site - 1 : site + n - 1, -1, 0, wraps);
        root = join(root, site, col < n - 1 ? site + 1 : site - n + 1, 1, 0, wraps);
        const std::int64_t size = -nodes[static_cast<std::size_t>(root)].parent;
        if (size > largestSize) {
            largestSize = size;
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
        std::int32_t dx;  // the site's position minus the root's, unwrapped
        std::int32_t dy;
    };
    // The root of an open site's cluster and the site's displacement from it (path halving).
    Found find(std::int32_t a) {
        std::int32_t dx = 0;
        std::int32_t dy = 0;
        for (;;) {
            Node& node = nodes[static_cast<std::size_t>(a)];
            if (node.parent < 0) {
                return {a, dx, dy};
            }
            const Node& parent = nodes[static_cast<std::size_t>(node.parent)];
            if (parent.parent < 0) {
                return {node.parent, dx + node.dx, dy + node.dy};
            }
            node.dx += parent.dx;
            node.dy += parent.dy;
            node.parent = parent.parent;
            dx += node.dx;
            dy += node.dy;
            a = node.parent;
        }
    }

private:
    static constexpr std::int32_t closed = std::numeric_limits<std::int32_t>::min();

    struct Node {
        std::int32_t parent;  // a parent's index, or at a root minus the cluster's size
        std::int32_t dx;      // position minus the parent's position, unwrapped
        std::int32_t dy;
    };

    std::int32_t n;
    HugeBuffer<Node> nodes;
    std::int64_t largestSize = 0;
    std::uint64_t squares = 0;

    // Joins `site` (in the cluster of root `root`) with the neighbour one step (ex, ey) away.
    std::int32_t join(std::int32_t root, std::int32_t site, std::int32_t other, std::int32_t ex,
                      std::int32_t ey, int& wraps) {
        if (nodes[static_cast<std::size_t>(other)].parent == closed) {
            return root;
        }
        const Found here = find(site);
        const Found there = find(other);
        if (here.root == there.root) {
            // In one cluster: the loop wraps unless the unwrapped positions agree.
            if (here.dx + ex != there.dx) {
                wraps |= horizontal;
            }
            if (here.dy + ey != there.dy) {
                wraps |= vertical;
            }
            return root;
        }
        Node& a = nodes[static_cast<std::size_t>(here.root)];
        Node& b = nodes[static_cast<std::size_t>(there.root)];
        const std::int64_t sizeA = -a.parent;
        const std::int64_t sizeB = -b.parent;
        squares += 2 * static_cast<std::uint64_t>(sizeA) * static_cast<std::uint64_t>(sizeB);
        // The other root's position relative to this one: there - here displacements + step.
        const std::int32_t rx = here.dx + ex - there.dx;
        const std::int32_t ry = here.dy + ey - there.dy;
        if (sizeA >= sizeB) {
            a.parent = static_cast<std::int32_t>(-(sizeA + sizeB));
            b = Node{here.root, rx, ry};
            return here.root;
        }
        b.parent = static_cast<std::int32_t>(-(sizeA + sizeB));
        a = Node{there.root, -rx, -ry};
        return there.root;
    }
};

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
// to take back once the trial is counted whole.
template <typename Engine, typename Visit>
std::int64_t sweepInOrder(Engine& engine, ShuffledOrder& order, Visit visit,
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

}  // namespace baseline
