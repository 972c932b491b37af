#include "exact/SpanningCounts.h"

#include "exact/CountStates.h"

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
// Every cluster that touches the top row gets one label: for spanning they are one cluster, as
// if joined through an open row above the top, and merging them merges states that only told
// them apart.
Frontier canonical(const Labels& l, std::uint32_t top, int n) {
    std::array<std::uint8_t, maxLabel + 1> renamed{};
    std::uint8_t next = 0;
    std::uint8_t topLabel = 0;
    Frontier f;
    for (int i = 0; i < n; ++i) {
        const std::uint8_t old = l[static_cast<std::size_t>(i)];
        if (old == 0) {
            continue;
        }
        if (renamed[old] == 0) {
            if (((top >> old) & 1U) == 0) {
                renamed[old] = ++next;
            } else if (topLabel == 0) {
                topLabel = ++next;
                renamed[old] = topLabel;
                f.top |= 1U << topLabel;
            } else {
                renamed[old] = topLabel;
            }
        }
        f.labels |= std::uint64_t{renamed[old]} << (4 * i);
    }
    return f;
}

using States = exact::CountStates<Frontier, FrontierHash>;

SpanningCounts run(int n, std::size_t finalWords, std::uint64_t memoryLimit) {
    const int cells = n * n;
    const auto coefficients = static_cast<std::size_t>(cells) + 1;
    exact::Budget budget(memoryLimit);
    exact::ChunkPool pool(&budget);
    auto old = std::make_unique<States>(&pool);
    auto next = std::make_unique<States>(&pool);
    old->clear(1, 1, 1);
    old->at(Frontier{})[0] = 1;  // nothing open yet
    // Configurations that have spanned, in the final width from the start.
    exact::Absorbed spanned(finalWords, coefficients);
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
        spanned.anySite(last);
        next->clear(old->size() * 2, last + 2, words);
        const bool mayDie = r > 0 || c == n - 1;
        for (std::size_t s = 0; s < old->size(); ++s) {
            const Frontier f = old->keys[s];
            const std::uint64_t* counts = old->of(s);
            const Labels labels = unpack(f.labels, n);

            // Closed.
            Labels closed = labels;
            closed[static_cast<std::size_t>(c)] = 0;
            const Frontier shut = canonical(closed, f.top, n);
            if (shut.top != 0 || !mayDie) {
                exact::addCounts(words, next->at(shut), counts, last, 0);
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
                spanned.add(counts, words, last, 1);
            } else {
                open[static_cast<std::size_t>(c)] = joined;
                const Frontier opened = canonical(open, top, n);
                if (opened.top != 0 || !mayDie) {
                    exact::addCounts(words, next->at(opened), counts, last, 1);
                }
            }
            old->doneWith(s);
        }
        result.largestStateCount = std::max(result.largestStateCount, next->size());
        std::swap(old, next);
    }
    result.spanning = spanned.bigCounts();
    result.bytes = budget.peak * sizeof(std::uint64_t);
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

std::uint64_t exactBytesEstimate(int n) {
    const double states = 110595 * std::pow(2.79, n - 12);
    // The states of one step at n² + 2 counts each, in the final width, and 15 % more for the
    // next step's growing while this one's blocks are given back: 1.29 GB were measured at
    // n = 13 for the 1.27 GB of one such step.
    const double words =
        states * (static_cast<double>(n) * n + 2) * static_cast<double>(exact::finalWords(n));
    return static_cast<std::uint64_t>(words * sizeof(std::uint64_t) * 1.15);
}

SpanningCounts spanningCounts(int n, std::uint64_t memoryLimit) {
    return run(n, exact::finalWords(n), memoryLimit);
}
