#include "exact/SpanningCounts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <unordered_map>

namespace {

// A frontier: site i's cluster label in bits 4i .. 4i+3 (0 closed), labels numbered 1, 2, ... in
// order of first appearance, and a bit per label for the clusters that touch the top row.
struct Frontier {
    std::uint64_t labels = 0;
    std::uint32_t top = 0;

    bool operator==(const Frontier& o) const { return labels == o.labels && top == o.top; }
};

struct FrontierHash {
    std::size_t operator()(const Frontier& f) const {
        std::uint64_t z = f.labels ^ (std::uint64_t{f.top} << 47) ^ 0x9e3779b97f4a7c15ULL;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return static_cast<std::size_t>(z ^ (z >> 31));
    }
};

constexpr int maxLabel = 15;  // a label beyond any canonical one, for a new cluster

using Labels = std::array<std::uint8_t, maxExactSide>;

Labels unpack(std::uint64_t packed, int n) {
    Labels l{};
    for (int i = 0; i < n; ++i) {
        l[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((packed >> (4 * i)) & 15U);
    }
    return l;
}

// Renumbers the labels by first appearance; clusters no longer on the frontier lose their flag.
Frontier canonical(const Labels& l, std::uint32_t top, int n) {
    std::array<std::uint8_t, maxLabel + 1> renamed{};
    std::uint8_t next = 0;
    Frontier f;
    for (int i = 0; i < n; ++i) {
        const std::uint8_t old = l[static_cast<std::size_t>(i)];
        if (old == 0) {
            continue;
        }
        if (renamed[old] == 0) {
            renamed[old] = ++next;
            if ((top >> old) & 1U) {
                f.top |= 1U << next;
            }
        }
        f.labels |= std::uint64_t{renamed[old]} << (4 * i);
    }
    return f;
}

// The states of one step: frontiers and, for each, its counts by open sites in one arena that
// is kept from step to step. After m sites a state has counts for 0 .. m open sites, each in as
// many words as the step needs: the counts of m sites stay below 2^m, so the first 64 sites need
// one word.
struct States {
    // Words of counts both arenas may hold together, and what they hold.
    struct Budget {
        std::size_t limit;
        std::size_t held = 0;
    };
    explicit States(Budget* shared) : budget(shared) {}

    Budget* budget;
    std::size_t coefficients = 1;
    std::size_t words = 1;
    std::unordered_map<Frontier, std::uint32_t, FrontierHash> index;
    std::vector<Frontier> frontiers;
    std::vector<std::uint64_t> counts;

    std::size_t stride() const { return coefficients * words; }

    void clear(std::size_t expected, std::size_t coefficientsNow, std::size_t wordsNow) {
        index.clear();
        index.reserve(expected);
        frontiers.clear();
        coefficients = coefficientsNow;
        words = wordsNow;
    }

    std::uint64_t* at(const Frontier& f) {
        const auto [it, added] = index.try_emplace(f, static_cast<std::uint32_t>(frontiers.size()));
        if (!added) {
            return counts.data() + std::size_t{it->second} * stride();
        }
        frontiers.push_back(f);
        if (counts.size() < frontiers.size() * stride()) {
            grow(std::max(frontiers.size() * stride(), counts.size() * 3 / 2));
        }
        std::uint64_t* slot = counts.data() + (frontiers.size() - 1) * stride();
        std::fill(slot, slot + stride(), 0);
        return slot;
    }
    const std::uint64_t* of(std::size_t s) const { return counts.data() + s * stride(); }

    void grow(std::size_t size) {
        if (budget->held - counts.size() + size > budget->limit) {
            throw ExactMemoryExceeded("the transfer matrix needs more than the " +
                                      std::to_string(budget->limit * sizeof(std::uint64_t) >> 20) +
                                      " MiB of memory available");
        }
        budget->held = budget->held - counts.size() + size;
        counts.resize(size);
    }

    // Every count in `more` words.
    void widen(std::size_t more) {
        const std::size_t size = frontiers.size() * coefficients * more;
        if (budget->held + size > budget->limit) {
            throw ExactMemoryExceeded("the transfer matrix needs more than the " +
                                      std::to_string(budget->limit * sizeof(std::uint64_t) >> 20) +
                                      " MiB of memory available");
        }
        std::vector<std::uint64_t> wider(size, 0);
        for (std::size_t s = 0; s < frontiers.size(); ++s) {
            for (std::size_t k = 0; k < coefficients; ++k) {
                std::copy_n(
                    of(s) + k * words, words,
                    wider.begin() + static_cast<std::ptrdiff_t>((s * coefficients + k) * more));
            }
        }
        budget->held = budget->held - counts.size() + wider.size();
        counts = std::move(wider);
        words = more;
    }
};

// to[k + shift] += from[k] for k = 0 .. last, W words each.
template <int W>
void addCounts(std::uint64_t* to, const std::uint64_t* from, std::size_t last, int shift) {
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

void addCounts(std::size_t words, std::uint64_t* to, const std::uint64_t* from, std::size_t last,
               int shift) {
    switch (words) {
    case 1:
        return addCounts<1>(to, from, last, shift);
    case 2:
        return addCounts<2>(to, from, last, shift);
    case 3:
        return addCounts<3>(to, from, last, shift);
    default:
        return addCounts<4>(to, from, last, shift);
    }
}

SpanningCounts run(int n, std::size_t finalWords, std::uint64_t memoryLimit) {
    const int cells = n * n;
    const auto coefficients = static_cast<std::size_t>(cells) + 1;
    States::Budget budget{static_cast<std::size_t>(memoryLimit / sizeof(std::uint64_t))};
    auto old = std::make_unique<States>(&budget);
    auto next = std::make_unique<States>(&budget);
    old->clear(1, 1, 1);
    old->at(Frontier{})[0] = 1;  // nothing open yet
    // Configurations that have spanned, in the final width from the start.
    std::vector<std::uint64_t> spanned(coefficients * finalWords, 0);
    SpanningCounts result;
    result.n = n;

    for (int site = 0; site < cells; ++site) {
        const int r = site / n;
        const int c = site % n;
        // Counts reach at most `site` open sites before this one, and stay below 2^(site + 1)
        // after it.
        const auto last = static_cast<std::size_t>(site);
        const std::size_t words = std::min(finalWords, last / 64 + 1);
        if (words > old->words) {
            old->widen(words);
        }
        // Configurations that span stay spanning whatever this site is.
        for (std::size_t k = last + 1; k-- > 0;) {
            addCounts(finalWords, spanned.data() + (k + 1) * finalWords,
                      spanned.data() + k * finalWords, 0, 0);
        }
        next->clear(old->frontiers.size() * 2, last + 2, words);
        std::vector<std::uint64_t> wide(finalWords * coefficients);
        const bool mayDie = r > 0 || c == n - 1;
        for (std::size_t s = 0; s < old->frontiers.size(); ++s) {
            const Frontier f = old->frontiers[s];
            const std::uint64_t* counts = old->of(s);
            const Labels labels = unpack(f.labels, n);

            // Closed.
            Labels closed = labels;
            closed[static_cast<std::size_t>(c)] = 0;
            const Frontier shut = canonical(closed, f.top, n);
            if (shut.top != 0 || !mayDie) {
                addCounts(words, next->at(shut), counts, last, 0);
            }

            // Open: joined to the site above and the site to the left where they are open.
            Labels open = labels;
            std::uint32_t top = f.top;
            const std::uint8_t up = labels[static_cast<std::size_t>(c)];
            const std::uint8_t left = c > 0 ? labels[static_cast<std::size_t>(c) - 1] : 0;
            const std::uint8_t joined = up != 0 ? up : left != 0 ? left : maxLabel;
            if (up != 0 && left != 0 && up != left) {
                for (int i = 0; i < n; ++i) {
                    if (open[static_cast<std::size_t>(i)] == left) {
                        open[static_cast<std::size_t>(i)] = up;
                    }
                }
                if ((top >> left) & 1U) {
                    top |= 1U << up;
                }
            }
            if (r == 0) {
                top |= 1U << joined;
            }
            if (r == n - 1 && ((top >> joined) & 1U) != 0) {
                // Spans: into the spanned counts, in their width.
                std::fill(wide.begin(),
                          wide.begin() + static_cast<std::ptrdiff_t>((last + 1) * finalWords), 0);
                for (std::size_t k = 0; k <= last; ++k) {
                    std::copy_n(counts + k * words, words,
                                wide.begin() + static_cast<std::ptrdiff_t>(k * finalWords));
                }
                addCounts(finalWords, spanned.data(), wide.data(), last, 1);
                continue;
            }
            open[static_cast<std::size_t>(c)] = joined;
            const Frontier opened = canonical(open, top, n);
            if (opened.top != 0 || !mayDie) {
                addCounts(words, next->at(opened), counts, last, 1);
            }
        }
        result.largestStateCount = std::max(result.largestStateCount, next->frontiers.size());
        result.bytes = std::max(result.bytes,
                                (old->counts.size() + next->counts.size()) * sizeof(std::uint64_t));
        std::swap(old, next);
    }
    for (std::size_t k = 0; k < coefficients; ++k) {
        BigCount count;
        count.words.assign(spanned.begin() + static_cast<std::ptrdiff_t>(k * finalWords),
                           spanned.begin() + static_cast<std::ptrdiff_t>((k + 1) * finalWords));
        result.spanning.push_back(std::move(count));
    }
    return result;
}

}  // namespace

std::string BigCount::decimal() const {
    // 32-bit halves, most significant first, divided by 10^9 again and again: each step's
    // remainder times 2^32 plus a half stays within 64 bits.
    std::vector<std::uint64_t> halves;
    for (std::size_t i = words.size(); i-- > 0;) {
        halves.push_back(words[i] >> 32);
        halves.push_back(words[i] & 0xffffffffULL);
    }
    constexpr std::uint64_t chunk = 1000000000;
    std::string digits;  // least significant first
    bool zero = false;
    while (!zero) {
        std::uint64_t remainder = 0;
        zero = true;
        for (std::uint64_t& half : halves) {
            const std::uint64_t value = (remainder << 32) | half;
            half = value / chunk;
            remainder = value % chunk;
            zero = zero && half == 0;
        }
        for (int d = 0; d < 9; ++d) {
            digits.push_back(static_cast<char>('0' + remainder % 10));
            remainder /= 10;
        }
    }
    while (digits.size() > 1 && digits.back() == '0') {
        digits.pop_back();
    }
    return std::string(digits.rbegin(), digits.rend());
}

double BigCount::toDouble() const {
    double value = 0;
    for (std::size_t i = words.size(); i-- > 0;) {
        value = value * 18446744073709551616.0 + static_cast<double>(words[i]);
    }
    return value;
}

namespace {

std::size_t finalWords(int n) {
    // Words enough for C(n², n²/2), the largest count any class of configurations reaches.
    const double cells = static_cast<double>(n) * n;
    const double bits = (std::lgamma(cells + 1) - 2 * std::lgamma(cells / 2 + 1)) / std::log(2.0);
    return static_cast<std::size_t>(bits / 64) + 1;
}

}  // namespace

std::uint64_t exactBytesEstimate(int n) {
    const double states = 232421 * std::pow(2.94, n - 12);
    // Two arenas, each with room for half again as many states, of n² + 2 counts each.
    const double words =
        states * (static_cast<double>(n) * n + 2) * static_cast<double>(finalWords(n));
    return static_cast<std::uint64_t>(words * sizeof(std::uint64_t) * 3);
}

SpanningCounts spanningCounts(int n, std::uint64_t memoryLimit) {
    return run(n, finalWords(n), memoryLimit);
}
