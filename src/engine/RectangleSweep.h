#pragma once

#include "engine/HugeBuffer.h"
#include "engine/Lattice.h"
#include "engine/PackedRoot.h"
#include "engine/Study.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <utility>

// The sites or bonds of a width x height grid of a two-dimensional lattice (Lattice.h: the
// square's or the triangular's) on open boundaries, opened one at a time into a union-find of
// one word per site, as LatticeOpenSweep does; a root's word also says whether its cluster
// touches each of the four sides, so that both spanning directions are known the moment a join
// completes them. Site y * width + x is column x (0 at the left) of row y (0 at the top); under
// bonds every site is there from reset() on and element s * D + d is bond d of site s (D the
// lattice's directions), the bonds that would leave the grid being elements it lacks. The
// square grid's own sweep stays apart: it keeps two side bits, not four, and its loop is the
// one the default run times.
template <typename Lattice, Model model, typename Word, bool Observe = true>
class LatticeRectangleSweep {
public:
    static constexpr bool periodic = false;
    static constexpr bool directions = true;
    static constexpr Model opens = model;
    static constexpr int bondDirections = static_cast<int>(Lattice::steps.size());
    static constexpr int bits = std::numeric_limits<Word>::digits;
    static constexpr Word rootBit = Word{1} << (bits - 1);
    static constexpr Word topBit = Word{1} << (bits - 2);
    static constexpr Word bottomBit = Word{1} << (bits - 3);
    static constexpr Word leftBit = Word{1} << (bits - 4);
    static constexpr Word rightBit = Word{1} << (bits - 5);
    static constexpr Word sidesMask = topBit | bottomBit | leftBit | rightBit;
    static constexpr Word sizeMask = rightBit - 1;
    static constexpr Word closed = ~Word{0};  // never a root's word: no cluster is that large
    // What open() returns: the directions in which some cluster now spans, as flags.
    static constexpr int topBottom = 1;
    static constexpr int leftRight = 2;
    static constexpr int absent = 4;  // a bond the grid lacks: nothing was opened
    using Element = Word;

    // Whether the words can count the sites of a grid of `cells` sites.
    static constexpr bool holds(std::int64_t cells) {
        return cells < static_cast<std::int64_t>(sizeMask);
    }

    LatticeRectangleSweep(int width, int height, const std::atomic<bool>* cancel = nullptr)
        : w(static_cast<Word>(width)),
          h(static_cast<Word>(height)),
          words(static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
        reset(cancel);
    }

    // As LatticeOpenSweep::reset, in parts until `cancel` is set.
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
                    words[s] = sideWord(s);
                }
            });
            largestSize = 1;
            squares = static_cast<std::uint64_t>(w) * h;
        }
    }

    [[gnu::always_inline]] void prefetch(Word element) const {
        const Word sites = w * h;
        if constexpr (model == Model::site) {
            __builtin_prefetch(&words[element], 1);
            __builtin_prefetch(&words[element >= w ? element - w : element], 0);
            __builtin_prefetch(&words[element + w < sites ? element + w : element], 0);
        } else {
            const Word site = element / bondDirections;
            __builtin_prefetch(&words[site], 1);
            __builtin_prefetch(&words[site + w < sites ? site + w : site], 1);
        }
    }

    // Opens `element`: the directions in which its cluster now spans (topBottom, leftRight),
    // or absent for a bond the grid lacks.
    int open(Word element) {
        Word root = element;
        if constexpr (model == Model::site) {
            const Word site = element;
            const Word y = site / w;
            const Word x = site - y * w;
            words[site] = sideWord(site);
            if constexpr (Observe) {
                ++squares;
            }
            if (y > 0) {
                root = join(root, site - w);
            }
            if (y + 1 < h) {
                root = join(root, site + w);
            }
            if (x > 0) {
                root = join(root, site - 1);
            }
            if (x + 1 < w) {
                root = join(root, site + 1);
            }
            if constexpr (Lattice::kind == LatticeKind::triangular) {
                if (x > 0 && y > 0) {
                    root = join(root, site - w - 1);
                }
                if (x + 1 < w && y + 1 < h) {
                    root = join(root, site + w + 1);
                }
            }
        } else {
            const Word site = element / bondDirections;
            const auto d = static_cast<std::size_t>(element - site * bondDirections);
            const Word y = site / w;
            const Word x = site - y * w;
            const Step s = Lattice::steps[d];
            if ((s.x != 0 && x + 1 == w) || (s.y != 0 && y + 1 == h)) {
                return absent;
            }
            root = join(find(site), site + static_cast<Word>(s.x) + static_cast<Word>(s.y) * w);
        }
        const Word rootWord = words[root];
        if constexpr (Observe) {
            const auto size = static_cast<std::int64_t>(rootWord & sizeMask);
            largestSize = std::max(largestSize, size);
        }
        int spans = 0;
        if ((rootWord & (topBit | bottomBit)) == (topBit | bottomBit)) {
            spans |= topBottom;
        }
        if ((rootWord & (leftBit | rightBit)) == (leftBit | rightBit)) {
            spans |= leftRight;
        }
        return spans;
    }

    std::int64_t largest() const { return largestSize; }
    std::uint64_t sumOfSquares() const { return squares; }
    bool isOpen(Word site) const { return words[site] != closed; }
    // The root of an open site's cluster (path halving).
    Word find(Word a) { return packedRoot(words, a, rootBit); }

private:
    Word w;
    Word h;

    // A cluster of the one site: its sides.
    Word sideWord(Word site) const {
        const Word y = site / w;
        const Word x = site - y * w;
        Word word = rootBit | 1;
        word |= y == 0 ? topBit : 0;
        word |= y + 1 == h ? bottomBit : 0;
        word |= x == 0 ? leftBit : 0;
        word |= x + 1 == w ? rightBit : 0;
        return word;
    }

    HugeBuffer<Word> words;  // a parent's index, or at a root rootBit | sides | size
    std::int64_t largestSize = 0;
    std::uint64_t squares = 0;

    // Joins the cluster of root `root` with that of `other` if it is open (union by size).
    Word join(Word root, Word other) {
        if (words[other] == closed) {
            return root;
        }
        Word otherRoot = find(other);
        if (otherRoot == root) {
            return root;
        }
        const Word size = words[root] & sizeMask;
        const Word otherSize = words[otherRoot] & sizeMask;
        const Word sides = (words[root] | words[otherRoot]) & sidesMask;
        if constexpr (Observe) {
            squares += 2 * static_cast<std::uint64_t>(size) * otherSize;
        }
        if (size < otherSize) {
            std::swap(root, otherRoot);
        }
        words[root] = rootBit | sides | (size + otherSize);
        words[otherRoot] = root;
        return root;
    }
};

// The square lattice's sites, the rectangle's sweep as --shape and --directions first ran it.
template <typename Word, bool Observe = true>
using RectangleSweep = LatticeRectangleSweep<SquareLattice, Model::site, Word, Observe>;
