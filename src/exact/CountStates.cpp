#include "exact/CountStates.h"

#include <cmath>

namespace exact {

std::size_t finalWords(int n) {
    const double cells = static_cast<double>(n) * n;
    const double bits = (std::lgamma(cells + 1) - 2 * std::lgamma(cells / 2 + 1)) / std::log(2.0);
    return static_cast<std::size_t>(bits / 64) + 1;
}

void Budget::take(std::size_t more) {
    const std::size_t now = held.fetch_add(more) + more;
    if (now > limit) {
        held -= more;
        throw ExactMemoryExceeded("the transfer matrix needs more than the " +
                                  std::to_string(limit * sizeof(std::uint64_t) >> 20) +
                                  " MiB its counts may take");
    }
    std::size_t seen = peak.load();
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
}

std::unique_ptr<std::uint64_t[]> ChunkPool::get() {
    if (!spare.empty()) {
        std::unique_ptr<std::uint64_t[]> chunk = std::move(spare.back());
        spare.pop_back();
        return chunk;
    }
    budget->take(chunkWords);
    ++owned;
    return std::make_unique<std::uint64_t[]>(chunkWords);
}

void ChunkPool::trim() {
    budget->give(spare.size() * chunkWords);
    owned -= spare.size();
    spare.clear();
}

namespace {

template <int W>
void addCountsOf(std::uint64_t* to, const std::uint64_t* from, std::size_t last, int shift) {
    to += static_cast<std::size_t>(shift) * W;
    for (std::size_t k = 0; k <= last; ++k, to += W, from += W) {
        bool carry = false;
        for (int w = 0; w < W; ++w) {
            std::uint64_t sum = 0;
            const bool overflow = __builtin_add_overflow(to[w], from[w], &sum);
            const bool overflowCarry = __builtin_add_overflow(sum, carry ? 1U : 0U, &to[w]);
            carry = overflow || overflowCarry;
        }
    }
}

}  // namespace

void addCounts(std::size_t words, std::uint64_t* to, const std::uint64_t* from, std::size_t last,
               int shift) {
    switch (words) {
    case 1:
        return addCountsOf<1>(to, from, last, shift);
    case 2:
        return addCountsOf<2>(to, from, last, shift);
    case 3:
        return addCountsOf<3>(to, from, last, shift);
    case 4:
        return addCountsOf<4>(to, from, last, shift);
    default:
        break;
    }
    // Wider counts (the square lattice's bonds from 12 x 12 on), word by word.
    to += static_cast<std::size_t>(shift) * words;
    for (std::size_t k = 0; k <= last; ++k, to += words, from += words) {
        bool carry = false;
        for (std::size_t w = 0; w < words; ++w) {
            std::uint64_t sum = 0;
            const bool overflow = __builtin_add_overflow(to[w], from[w], &sum);
            const bool overflowCarry = __builtin_add_overflow(sum, carry ? 1U : 0U, &to[w]);
            carry = overflow || overflowCarry;
        }
    }
}

void Absorbed::anySite(std::size_t last) {
    for (std::size_t k = last + 1; k-- > 0;) {
        addCounts(words, counts.data() + (k + 1) * words, counts.data() + k * words, 0, 0);
    }
}

void Absorbed::add(const std::uint64_t* from, std::size_t fromWords, std::size_t last, int shift) {
    std::fill(wide.begin(), wide.begin() + static_cast<std::ptrdiff_t>((last + 1) * words), 0);
    for (std::size_t k = 0; k <= last; ++k) {
        std::copy_n(from + k * fromWords, std::min(fromWords, words),
                    wide.begin() + static_cast<std::ptrdiff_t>(k * words));
    }
    addCounts(words, counts.data(), wide.data(), last, shift);
}

std::vector<BigCount> Absorbed::bigCounts() const {
    std::vector<BigCount> result;
    for (std::size_t k = 0; k * words < counts.size(); ++k) {
        BigCount count;
        count.words.assign(counts.begin() + static_cast<std::ptrdiff_t>(k * words),
                           counts.begin() + static_cast<std::ptrdiff_t>((k + 1) * words));
        result.push_back(std::move(count));
    }
    return result;
}

}  // namespace exact
