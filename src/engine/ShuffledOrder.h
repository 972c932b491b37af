#pragma once

#include "base/Random.h"
#include "engine/HugeBuffer.h"

#include <cstdint>
#include <numeric>

// A uniformly random order of 0 .. size-1, drawn a position at a time as it is used: the
// Fisher-Yates shuffle in Durstenfeld's form (Knuth, TAOCP vol. 2, Algorithm 3.4.2 P), each
// position's element drawn with xoshiro256** from those not yet given. Every order is as likely
// as any other as far as the generator is random; the order is a function of the key alone.
// It keeps the elements not yet given: 4 bytes an element, reused from one order to the next.
class ShuffledOrder {
public:
    explicit ShuffledOrder(std::uint32_t size) : count(size), elements(size) {}

    // Starts the order of `key` from its first position.
    void restart(std::uint64_t key) {
        std::iota(elements.begin(), elements.end(), std::uint32_t{0});
        random = Xoshiro256(key);
        given = 0;
    }

    std::uint32_t size() const { return count; }
    // Positions given since restart().
    std::uint32_t drawn() const { return given; }

    // The element at the next position; drawn() < size().
    std::uint32_t next() {
        const std::uint32_t j = given + random.below(count - given);
        const std::uint32_t x = elements[j];
        elements[j] = elements[given++];
        return x;
    }

    // The elements of the next `n` positions into out, as next() gives them; drawn() + n <=
    // size(). The partners of a batch are drawn first: they do not depend on the order so far,
    // so the elements they swap with can be asked for from memory well before they are needed.
    void fill(std::uint32_t n, std::uint32_t* out) {
        std::uint32_t partner[batch];
        while (n > 0) {
            const std::uint32_t m = n < batch ? n : batch;
            for (std::uint32_t t = 0; t < m; ++t) {
                partner[t] = given + t + random.below(count - given - t);
            }
            for (std::uint32_t t = 0; t < m && t < ahead; ++t) {
                __builtin_prefetch(&elements[partner[t]], 1);
            }
            for (std::uint32_t t = 0; t < m; ++t) {
                if (t + ahead < m) {
                    __builtin_prefetch(&elements[partner[t + ahead]], 1);
                }
                const std::uint32_t j = partner[t];
                out[t] = elements[j];
                elements[j] = elements[given + t];
            }
            given += m;
            out += m;
            n -= m;
        }
    }

private:
    static constexpr std::uint32_t batch = 1024;
    static constexpr std::uint32_t ahead = 32;

    std::uint32_t count;
    HugeBuffer<std::uint32_t> elements;
    Xoshiro256 random{0};
    std::uint32_t given = 0;
};
