#pragma once

#include "exact/SpanningCounts.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

// What the transfer matrices share (SpanningCounts.cpp for open grids, WrappingCounts.cpp for
// the torus): the states of one step, each a frontier with its counts by number of open sites,
// and the sums of count polynomials in words of 64 bits.
namespace exact {

// Words enough for C(n², n²/2), the largest count any class of configurations reaches.
std::size_t finalWords(int n);

// Words of counts every arena of a computation may hold together, and what they hold; shared
// by the threads of one computation.
struct Budget {
    std::size_t limit;
    std::atomic<std::size_t> held{0};
    std::atomic<std::size_t> peak{0};  // the most held at once

    explicit Budget(std::uint64_t bytes) : limit(static_cast<std::size_t>(bytes / 8)) {}
    // Takes `more` words, or throws ExactMemoryExceeded leaving the budget as it was.
    void take(std::size_t more);
    void give(std::size_t fewer) { held -= fewer; }
};

// The states of one step: frontiers and, for each, its counts by open sites in one arena that
// is kept from step to step. A state has `coefficients` counts, each in `words` words.
template <typename Key, typename Hash>
struct CountStates {
    explicit CountStates(Budget* shared) : budget(shared) {}
    CountStates(const CountStates&) = delete;
    CountStates& operator=(const CountStates&) = delete;
    ~CountStates() { budget->give(counts.size()); }

    Budget* budget;
    std::size_t coefficients = 1;
    std::size_t words = 1;
    std::unordered_map<Key, std::uint32_t, Hash> index;
    std::vector<Key> keys;
    std::vector<std::uint64_t> counts;

    std::size_t stride() const { return coefficients * words; }
    std::size_t size() const { return keys.size(); }

    void clear(std::size_t expected, std::size_t coefficientsNow, std::size_t wordsNow) {
        index.clear();
        index.reserve(expected);
        keys.clear();
        coefficients = coefficientsNow;
        words = wordsNow;
    }

    // The counts of state `key`, zero when it is new.
    std::uint64_t* at(const Key& key) {
        const auto [it, added] = index.try_emplace(key, static_cast<std::uint32_t>(keys.size()));
        if (!added) {
            return counts.data() + std::size_t{it->second} * stride();
        }
        keys.push_back(key);
        if (counts.size() < keys.size() * stride()) {
            grow(std::max(keys.size() * stride(), counts.size() * 3 / 2));
        }
        std::uint64_t* slot = counts.data() + (keys.size() - 1) * stride();
        std::fill(slot, slot + stride(), 0);
        return slot;
    }
    const std::uint64_t* of(std::size_t s) const { return counts.data() + s * stride(); }

    void grow(std::size_t size) {
        budget->take(size - counts.size());
        counts.resize(size);
    }

    // Every count in `more` words.
    void widen(std::size_t more) {
        const std::size_t size = keys.size() * coefficients * more;
        budget->take(size);
        std::vector<std::uint64_t> wider(size, 0);
        for (std::size_t s = 0; s < keys.size(); ++s) {
            for (std::size_t k = 0; k < coefficients; ++k) {
                std::copy_n(
                    of(s) + k * words, words,
                    wider.begin() + static_cast<std::ptrdiff_t>((s * coefficients + k) * more));
            }
        }
        budget->give(counts.size());
        counts = std::move(wider);
        words = more;
    }
};

// to[k + shift] += from[k] for k = 0 .. last, `words` words each.
void addCounts(std::size_t words, std::uint64_t* to, const std::uint64_t* from, std::size_t last,
               int shift);

// Configurations that have ended (spanned, wrapped) whatever the sites still to come: counts
// in the final width, by open sites.
struct Absorbed {
    std::size_t words;
    std::vector<std::uint64_t> counts;
    std::vector<std::uint64_t> wide;  // scratch for one state's counts widened

    Absorbed(std::size_t finalWords, std::size_t coefficients)
        : words(finalWords), counts(finalWords * coefficients, 0), wide(counts.size(), 0) {}

    // One more site, open or closed, below counts of up to `last` open sites: times (1 + x).
    void anySite(std::size_t last);
    // counts[k + shift] += from[k], k = 0 .. last, from's counts `fromWords` words each.
    void add(const std::uint64_t* from, std::size_t fromWords, std::size_t last, int shift);
    std::vector<BigCount> bigCounts() const;
};

}  // namespace exact
