#pragma once

// The reference the explorer's sweep is measured against: the minimal single-array sweep on
// huge pages with prefetching, its order shuffled into memory before it starts, a floor for any
// loop that draws its order as it goes.

#include "base/Random.h"
#include "engine/HugeBuffer.h"

#include <cstdint>
#include <utility>

// Union by size with path halving on one word per site: a parent, or at a root the top bit,
// two flags (touches the top row, the bottom row) and the size. ~0 is a closed site.
class ReferenceSweep {
public:
    explicit ReferenceSweep(std::uint32_t side)
        : n(side), cells(side * side), word(cells), order(cells) {}

    // A shuffled order (Fisher-Yates), outside the timed part.
    void shuffle(SplitMix64& random) {
        for (std::uint32_t i = 0; i < cells; ++i) {
            order[i] = i;
        }
        for (std::uint32_t i = cells; i > 1; --i) {
            std::swap(order[i - 1], order[random.below(i)]);
        }
    }

    std::uint32_t run() {
        for (std::uint32_t& w : word) {
            w = closed;
        }
        for (std::uint32_t k = 0; k < cells; ++k) {
            if (k + ahead < cells) {
                const std::uint32_t next = order[k + ahead];
                __builtin_prefetch(&word[next], 1);
                __builtin_prefetch(&word[next >= n ? next - n : next], 0);
                __builtin_prefetch(&word[next + n < cells ? next + n : next], 0);
            }
            if (open(order[k])) {
                return k + 1;
            }
        }
        return cells;
    }

private:
    static constexpr std::uint32_t root = 1U << 31;
    static constexpr std::uint32_t top = 1U << 30;
    static constexpr std::uint32_t bottom = 1U << 29;
    static constexpr std::uint32_t sizes = bottom - 1;
    static constexpr std::uint32_t closed = ~0U;
    static constexpr std::uint32_t ahead = 16;

    std::uint32_t n;
    std::uint32_t cells;
    HugeBuffer<std::uint32_t> word;
    HugeBuffer<std::uint32_t> order;

    std::uint32_t find(std::uint32_t a) {
        while (word[a] < root) {
            const std::uint32_t p = word[a];
            if (word[p] >= root) {
                return p;
            }
            word[a] = word[p];
            a = word[p];
        }
        return a;
    }

    std::uint32_t join(std::uint32_t r, std::uint32_t other) {
        if (word[other] == closed) {
            return r;
        }
        std::uint32_t o = find(other);
        if (o == r) {
            return r;
        }
        if ((word[r] & sizes) < (word[o] & sizes)) {
            std::swap(r, o);
        }
        word[r] =
            root | ((word[r] | word[o]) & (top | bottom)) | ((word[r] & sizes) + (word[o] & sizes));
        word[o] = r;
        return r;
    }

    bool open(std::uint32_t s) {
        const std::uint32_t row = s / n;
        const std::uint32_t col = s - row * n;
        word[s] = root | 1U | (row == 0 ? top : 0U) | (row == n - 1 ? bottom : 0U);
        std::uint32_t r = s;
        if (row > 0) {
            r = join(r, s - n);
        }
        if (row < n - 1) {
            r = join(r, s + n);
        }
        if (col > 0) {
            r = join(r, s - 1);
        }
        if (col < n - 1) {
            r = join(r, s + 1);
        }
        return (word[r] & (top | bottom)) == (top | bottom);
    }
};

// Sites opened per second by the reference on n x n grids for about `seconds`, trial after
// trial: what one process of it gets from the machine.
double referenceSitesPerSecond(std::uint32_t n, double seconds);
