#pragma once

#include "exact/SpanningCounts.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// What the transfer matrices share (SpanningCounts.cpp for open grids, WrappingCounts.cpp for
// the torus): the states of one step, each a frontier with its counts by number of open sites,
// and the sums of count polynomials in words of 64 bits.
namespace exact {

// A hash of a state held as whole 64-bit words (the torus counts' slots and windings), mixed a
// word at a time.
template <typename State>
struct WordsHash {
    static_assert(sizeof(State) % 8 == 0, "a state is hashed as whole words");
    std::size_t operator()(const State& t) const {
        std::array<std::uint64_t, sizeof(State) / 8> words{};
        std::memcpy(words.data(), &t, sizeof(State));
        std::uint64_t z = 0x9e3779b97f4a7c15ULL;
        for (const std::uint64_t w : words) {
            z = (z ^ w) * 0xbf58476d1ce4e5b9ULL;
            z ^= z >> 29;
        }
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return static_cast<std::size_t>(z ^ (z >> 31));
    }
};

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

// Blocks of counts, `chunkWords` words each, taken from the budget once and handed from one
// step's states to the next: the states of a step give back each block as soon as all of its
// states have been carried to the next step, so the two steps together hold little more than
// the larger of them. One pool a thread.
class ChunkPool {
public:
    static constexpr std::size_t chunkWords = std::size_t{1} << 17;  // 1 MiB

    explicit ChunkPool(Budget* shared) : budget(shared) {}
    ChunkPool(const ChunkPool&) = delete;
    ChunkPool& operator=(const ChunkPool&) = delete;
    ~ChunkPool() { budget->give(owned * chunkWords); }

    std::unique_ptr<std::uint64_t[]> get();
    void put(std::unique_ptr<std::uint64_t[]> chunk) { spare.push_back(std::move(chunk)); }
    // The spare blocks back to the budget, for the other threads.
    void trim();

private:
    Budget* budget;
    std::size_t owned = 0;
    std::vector<std::unique_ptr<std::uint64_t[]>> spare;
};

// Frontiers to their states' numbers: open addressing with linear probing, the key beside its
// number so that a look-up touches one line, at most half full.
template <typename Key, typename Hash>
class StateIndex {
public:
    std::size_t size() const { return used; }
    void reserve(std::size_t expected) {
        if (expected * 2 > slots.size()) {
            rehash(expected * 2);
        }
    }
    // The number of `key`, or `fresh` stored for it when it is new, and whether it was.
    std::pair<std::uint32_t, bool> tryEmplace(const Key& key, std::uint32_t fresh) {
        return tryEmplace(key, Hash{}(key), fresh);
    }
    // The same with the key's hash known.
    std::pair<std::uint32_t, bool> tryEmplace(const Key& key, std::size_t hash,
                                              std::uint32_t fresh) {
        if ((used + 1) * 2 > slots.size()) {
            rehash(std::max<std::size_t>(64, slots.size() * 2));
        }
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            Slot& slot = slots[i];
            if (slot.number == 0) {
                slot.key = key;
                slot.number = fresh + 1;
                ++used;
                return {fresh, true};
            }
            if (slot.key == key) {
                return {slot.number - 1, false};
            }
        }
    }

    // The line a key of this hash is looked for first, on its way to the cache.
    void prefetch(std::size_t hash) const {
        if (!slots.empty()) {
            __builtin_prefetch(&slots[hash & mask]);
        }
    }

private:
    struct Slot {
        Key key{};
        std::uint32_t number = 0;  // the state's number + 1; 0 empty
    };
    std::vector<Slot> slots;
    std::size_t mask = 0;
    std::size_t used = 0;

    void rehash(std::size_t least) {
        std::size_t capacity = 64;
        while (capacity < least) {
            capacity *= 2;
        }
        std::vector<Slot> old(capacity);
        old.swap(slots);
        mask = capacity - 1;
        for (const Slot& slot : old) {
            if (slot.number != 0) {
                std::size_t i = Hash{}(slot.key) & mask;
                while (slots[i].number != 0) {
                    i = (i + 1) & mask;
                }
                slots[i] = slot;
            }
        }
    }
};

// The states of one step: frontiers and, for each, its counts by open sites, `coefficients`
// counts of `words` words each, in the pool's blocks.
template <typename Key, typename Hash>
struct CountStates {
    explicit CountStates(ChunkPool* shared) : pool(shared) {}
    CountStates(const CountStates&) = delete;
    CountStates& operator=(const CountStates&) = delete;
    ~CountStates() { releaseAll(); }

    ChunkPool* pool;
    std::size_t coefficients = 1;
    std::size_t words = 1;
    StateIndex<Key, Hash> index;
    std::vector<Key> keys;

    std::size_t stride() const { return coefficients * words; }
    std::size_t size() const { return keys.size(); }

    void clear(std::size_t expected, std::size_t coefficientsNow, std::size_t wordsNow) {
        releaseAll();
        index = {};
        index.reserve(expected);
        keys.clear();
        coefficients = coefficientsNow;
        words = wordsNow;
        perChunk = ChunkPool::chunkWords / stride();
    }

    // The counts of state `key`, zero when it is new.
    std::uint64_t* at(const Key& key) { return at(key, Hash{}(key)); }
    std::uint64_t* at(const Key& key, std::size_t hash) {
        const auto [number, added] =
            index.tryEmplace(key, hash, static_cast<std::uint32_t>(keys.size()));
        if (!added) {
            return slot(number);
        }
        keys.push_back(key);
        const std::size_t s = keys.size() - 1;
        if (s / perChunk == chunks.size()) {
            chunks.push_back(pool->get());
        }
        std::uint64_t* counts = slot(s);
        std::fill(counts, counts + stride(), 0);
        return counts;
    }
    const std::uint64_t* of(std::size_t s) const {
        return chunks[s / perChunk].get() + (s % perChunk) * stride();
    }

    // State s has been read for the last time this step (states are read in order): its block
    // goes back to the pool once its last state has. The index is no longer needed either.
    void doneWith(std::size_t s) {
        if (s == 0) {
            index = {};
        }
        if ((s + 1) % perChunk == 0 || s + 1 == keys.size()) {
            pool->put(std::move(chunks[s / perChunk]));
        }
    }

    // Every count in `more` words, block by block.
    void widen(std::size_t more) {
        std::vector<std::unique_ptr<std::uint64_t[]>> narrow = std::move(chunks);
        chunks.clear();
        const std::size_t narrowPerChunk = perChunk;
        const std::size_t narrowStride = stride();
        words = more;
        perChunk = ChunkPool::chunkWords / stride();
        try {
            widenInto(narrow, narrowPerChunk, narrowStride);
        } catch (...) {  // the budget refused a block: the narrow ones go back all the same
            for (auto& chunk : narrow) {
                if (chunk) {
                    pool->put(std::move(chunk));
                }
            }
            throw;
        }
    }

private:
    std::size_t perChunk = ChunkPool::chunkWords;
    std::vector<std::unique_ptr<std::uint64_t[]>> chunks;

    void widenInto(std::vector<std::unique_ptr<std::uint64_t[]>>& narrow,
                   std::size_t narrowPerChunk, std::size_t narrowStride) {
        const std::size_t more = words;
        for (std::size_t s = 0; s < keys.size(); ++s) {
            if (s / perChunk == chunks.size()) {
                chunks.push_back(pool->get());
            }
            const std::uint64_t* from =
                narrow[s / narrowPerChunk].get() + (s % narrowPerChunk) * narrowStride;
            std::uint64_t* to = slot(s);
            std::fill(to, to + stride(), 0);
            for (std::size_t k = 0; k < coefficients; ++k) {
                std::copy_n(from + k * (narrowStride / coefficients), narrowStride / coefficients,
                            to + k * more);
            }
            if ((s + 1) % narrowPerChunk == 0 || s + 1 == keys.size()) {
                pool->put(std::move(narrow[s / narrowPerChunk]));
            }
        }
    }

    std::uint64_t* slot(std::size_t s) {
        return chunks[s / perChunk].get() + (s % perChunk) * stride();
    }
    void releaseAll() {
        for (auto& chunk : chunks) {
            if (chunk) {
                pool->put(std::move(chunk));
            }
        }
        chunks.clear();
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
