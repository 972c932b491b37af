#pragma once

#include "base/Random.h"
#include "engine/HugeBuffer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

// A uniformly random order of 0 .. size-1, drawn a position at a time as it is used, with no
// array of the elements. While most elements are still to come, each position draws an
// element uniformly from all of them (xoshiro256**, Lemire's method; the candidates a batch at
// a time, two from each word of the generator) and passes over those already given, one bit an
// element telling which. Once three quarters are given, the draws passed over would cost more
// than shuffling the rest, so the elements left are gathered once, in increasing order, and
// given by the Fisher-Yates shuffle in Durstenfeld's form (Knuth, TAOCP vol. 2, Algorithm
// 3.4.2 P). Both phases draw uniformly from the elements not yet given, so every order is as
// likely as any other as far as the generator is random; the order is a function of the key
// alone. It holds 1 bit an element, and the quarter left, 4 bytes each, only from the switch
// on: an order used to the threshold never touches that memory.
class ShuffledOrder {
public:
    explicit ShuffledOrder(std::uint32_t size)
        : count(size),
          switchAt(size - size / 4),
          taken((std::size_t{size} + 63) / 64),
          rest(size - switchAt) {}

    // Starts the order of `key` from its first position.
    void restart(std::uint64_t key) {
        std::fill(taken.begin(), taken.end(), std::uint64_t{0});
        random = Xoshiro256(key);
        given = 0;
        candidateAt = batch;
    }

    std::uint32_t size() const { return count; }
    // Positions given since restart().
    std::uint32_t drawn() const { return given; }

    // The element at the next position; drawn() < size().
    std::uint32_t next() {
        if (given < switchAt) {
            return passOver();
        }
        const std::uint32_t j = given - switchAt;
        const std::uint32_t k = j + random.below(count - given);
        const std::uint32_t x = rest[k];
        rest[k] = rest[j];
        ++given;
        return x;
    }

    // The elements of the next `n` positions into out, as next() gives them; drawn() + n <=
    // size(). Before the switch the candidates are tested without a branch: whether one was
    // given before is a coin toss the processor could not predict.
    void fill(std::uint32_t n, std::uint32_t* out) {
        while (n > 0 && given < switchAt) {
            if (candidateAt == batch) {
                drawCandidates();
            }
            const std::uint32_t want = std::min(n, switchAt - given);
            std::uint32_t k = 0;
            std::uint32_t at = candidateAt;
            while (k < want && at < batch) {
                // Each candidate gives at most one position, so this many cannot overshoot.
                const std::uint32_t stop = std::min(batch, at + (want - k));
                for (; at < stop; ++at) {
                    // Past the batch's end the prefetch reads the spare slots: harmless.
                    __builtin_prefetch(&taken[candidates[at + ahead] / 64], 1);
                    const std::uint32_t x = candidates[at];
                    const std::uint64_t word = taken[x / 64];
                    const std::uint64_t bit = std::uint64_t{1} << (x % 64);
                    taken[x / 64] = word | bit;
                    out[k] = x;
                    k += (word & bit) == 0 ? 1U : 0U;
                }
            }
            candidateAt = at;
            given += k;
            out += k;
            n -= k;
            if (given == switchAt) {
                gather();
            }
        }
        // After it, as the shuffle always drew: the partners of a batch first, as they do not
        // depend on the order so far, so the elements they swap with are asked for early.
        std::uint32_t partner[batch];
        while (n > 0) {
            const std::uint32_t m = n < batch ? n : batch;
            const std::uint32_t j = given - switchAt;
            for (std::uint32_t t = 0; t < m; ++t) {
                partner[t] = j + t + random.below(count - given - t);
            }
            for (std::uint32_t t = 0; t < m && t < ahead; ++t) {
                __builtin_prefetch(&rest[partner[t]], 1);
            }
            for (std::uint32_t t = 0; t < m; ++t) {
                if (t + ahead < m) {
                    __builtin_prefetch(&rest[partner[t + ahead]], 1);
                }
                const std::uint32_t k = partner[t];
                out[t] = rest[k];
                rest[k] = rest[j + t];
            }
            given += m;
            out += m;
            n -= m;
        }
    }

    // The bytes an order of `size` elements holds at most.
    static std::uint64_t bytes(std::uint64_t size) {
        return (size + 63) / 64 * 8 + size / 4 * 4 + 4;
    }

private:
    // Candidates are drawn a batch at a time, whoever asks, so that next() and fill() give the
    // same order; their words are asked for from memory well before they are tested.
    std::uint32_t passOver() {
        for (;;) {
            if (candidateAt == batch) {
                drawCandidates();
            }
            if (candidateAt + ahead < batch) {
                __builtin_prefetch(&taken[candidates[candidateAt + ahead] / 64], 1);
            }
            const std::uint32_t x = candidates[candidateAt++];
            std::uint64_t& word = taken[x / 64];
            const std::uint64_t bit = std::uint64_t{1} << (x % 64);
            if ((word & bit) == 0) {
                word |= bit;
                if (++given == switchAt) {
                    gather();
                }
                return x;
            }
        }
    }

    // Each 64-bit word of the generator gives two 32-bit halves, each a candidate by Lemire's
    // method on 32 bits (a half rejected is drawn again from the next half).
    void drawCandidates() {
        // Without a branch: a half rejected is written and then overwritten by the next. When
        // the batch fills at a word's upper half, its lower half lands in the spare slot and is
        // dropped, as the next batch starts with a word of its own.
        const std::uint32_t threshold = (0U - count) % count;
        std::uint32_t made = 0;
        while (made < batch) {
            const std::uint64_t word = random.next();
            const std::uint64_t high = (word >> 32) * count;
            const std::uint64_t low = (word & 0xffffffffU) * count;
            candidates[made] = static_cast<std::uint32_t>(high >> 32);
            made += static_cast<std::uint32_t>(high) >= threshold ? 1U : 0U;
            candidates[made] = static_cast<std::uint32_t>(low >> 32);
            made += static_cast<std::uint32_t>(low) >= threshold ? 1U : 0U;
        }
        for (std::uint32_t t = 0; t < ahead; ++t) {
            __builtin_prefetch(&taken[candidates[t] / 64], 1);
        }
        candidateAt = 0;
    }

    // The elements not yet given, in increasing order, for the shuffle of the rest.
    void gather() {
        std::uint32_t at = 0;
        for (std::size_t w = 0; w < taken.size(); ++w) {
            std::uint64_t open = ~taken[w];
            while (open != 0) {
                const auto x = static_cast<std::uint32_t>(w * 64 + __builtin_ctzll(open));
                if (x >= count) {
                    break;
                }
                rest[at++] = x;
                open &= open - 1;
            }
        }
    }

    static constexpr std::uint32_t batch = 512;
    static constexpr std::uint32_t ahead = 16;

    std::uint32_t count;
    std::uint32_t switchAt;  // positions drawn by passing over; the rest from the shuffle
    HugeBuffer<std::uint64_t> taken;
    HugeBuffer<std::uint32_t> rest;
    Xoshiro256 random{0};
    std::uint32_t given = 0;
    std::uint32_t candidates[batch + ahead + 1] = {};  // the batch, then spare slots
    std::uint32_t candidateAt = batch;
};
