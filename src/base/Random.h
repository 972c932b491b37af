#pragma once

#include <cstdint>

// Uniform in [0, bound) for bound > 0 from a generator of 64-bit words, by Lemire's
// multiply-and-reject ("Fast Random Integer Generation in an Interval", 2019) on the word's
// upper half: exact, and the same on every platform, unlike the standard distributions.
template <typename Generator>
std::uint32_t uniformBelow(Generator& random, std::uint32_t bound) {
    std::uint64_t m = (random.next() >> 32) * bound;
    auto low = static_cast<std::uint32_t>(m);
    if (low < bound) {
        const std::uint32_t threshold = (0U - bound) % bound;
        while (low < threshold) {
            m = (random.next() >> 32) * bound;
            low = static_cast<std::uint32_t>(m);
        }
    }
    return static_cast<std::uint32_t>(m >> 32);
}

// SplitMix64 (Steele, Lea and Flood, "Fast Splittable Pseudorandom Number Generators", 2014):
// 8 bytes of state, every seed usable, streams for distinct seeds look independent.
class SplitMix64 {
public:
    explicit SplitMix64(std::uint64_t seed = 0) : state(seed) {}

    std::uint64_t next() {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }

    std::uint32_t below(std::uint32_t bound) { return uniformBelow(*this, bound); }

private:
    std::uint64_t state;
};

// xoshiro256** (Blackman and Vigna, "Scrambled Linear Pseudorandom Number Generators", 2021),
// its state filled from SplitMix64 as its authors advise. Period 2^256 - 1: unlike SplitMix64,
// whose streams for two seeds are one sequence at two offsets, the streams of many long trials
// do not overlap.
class Xoshiro256 {
public:
    explicit Xoshiro256(std::uint64_t seed) {
        SplitMix64 fill(seed);
        for (std::uint64_t& word : s) {
            word = fill.next();
        }
    }

    std::uint64_t next() {
        const std::uint64_t result = rotl(s[1] * 5, 7) * 9;
        const std::uint64_t t = s[1] << 17;
        s[2] ^= s[0];
        s[3] ^= s[1];
        s[1] ^= s[2];
        s[0] ^= s[3];
        s[2] ^= t;
        s[3] = rotl(s[3], 45);
        return result;
    }

    std::uint32_t below(std::uint32_t bound) { return uniformBelow(*this, bound); }

private:
    std::uint64_t s[4];

    static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
};
