#pragma once

#include "core/Random.h"

#include <array>
#include <cstdint>

// A keyed pseudo-random permutation of 0 .. size-1 evaluated on the fly, without memory per
// element: a balanced Feistel network on the smallest even number of bits (at least 8) that
// covers size, with cycle walking to stay below size (Black and Rogaway, "Ciphers with
// Arbitrary Finite Domains", 2002). Its keys come from the caller's generator.
class RandomPermutation {
public:
    RandomPermutation(std::uint32_t size, SplitMix64& random);

    // The element at position `index` (< size) of the permutation.
    std::uint32_t operator()(std::uint32_t index) const {
        std::uint32_t x = index;
        do {
            x = encrypt(x);
        } while (x >= size);
        return x;
    }

    // The elements at positions first .. first+count-1 into out, as operator() gives them;
    // four positions at a time, so that their rounds overlap.
    void fill(std::uint32_t first, std::uint32_t count, std::uint32_t* out) const {
        std::uint32_t i = 0;
        for (; i + 4 <= count; i += 4) {
            std::uint32_t x[4] = {first + i, first + i + 1, first + i + 2, first + i + 3};
            encrypt4(x);
            for (int j = 0; j < 4; ++j) {
                while (x[j] >= size) {
                    x[j] = encrypt(x[j]);
                }
                out[i + j] = x[j];
            }
        }
        for (; i < count; ++i) {
            out[i] = (*this)(first + i);
        }
    }

private:
    static constexpr int rounds = 6;

    std::uint32_t size;
    unsigned halfBits;
    std::uint32_t halfMask;
    std::array<std::uint64_t, rounds> keys{};

    std::uint32_t encrypt(std::uint32_t x) const {
        std::uint32_t left = x >> halfBits;
        std::uint32_t right = x & halfMask;
        for (const std::uint64_t key : keys) {
            std::uint64_t z = (right + key) * 0xbf58476d1ce4e5b9ULL;
            z = (z ^ (z >> 31)) * 0x94d049bb133111ebULL;
            const std::uint32_t next = left ^ (static_cast<std::uint32_t>(z >> 32) & halfMask);
            left = right;
            right = next;
        }
        return (left << halfBits) | right;
    }

    void encrypt4(std::uint32_t (&x)[4]) const {
        std::uint32_t left[4];
        std::uint32_t right[4];
        for (int j = 0; j < 4; ++j) {
            left[j] = x[j] >> halfBits;
            right[j] = x[j] & halfMask;
        }
        for (const std::uint64_t key : keys) {
            for (int j = 0; j < 4; ++j) {
                std::uint64_t z = (right[j] + key) * 0xbf58476d1ce4e5b9ULL;
                z = (z ^ (z >> 31)) * 0x94d049bb133111ebULL;
                const std::uint32_t next =
                    left[j] ^ (static_cast<std::uint32_t>(z >> 32) & halfMask);
                left[j] = right[j];
                right[j] = next;
            }
        }
        for (int j = 0; j < 4; ++j) {
            x[j] = (left[j] << halfBits) | right[j];
        }
    }
};
