#include "core/RandomPermutation.h"

RandomPermutation::RandomPermutation(std::uint32_t _size, SplitMix64& random)
    : size(_size), halfBits(4) {
    while (halfBits < 16 && (std::uint64_t{1} << (2 * halfBits)) < size) {
        ++halfBits;
    }
    halfMask = (std::uint32_t{1} << halfBits) - 1;
    for (std::uint64_t& key : keys) {
        key = random.next();
    }
}
