#include "exact/LatticeCounts.h"

#include "exact/CountStates.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <string>

namespace {

constexpr int maxWidth = 24;
constexpr int maxSlots = 32;  // 4 bits a slot in two words

// A frontier: slot i's label in bits 4i .. 4i+3 of the two words (0 closed or not yet added, 1
// the top's cluster, 2 .. 15 the others in order of first appearance).
struct Key {
    std::uint64_t low = 0;
    std::uint64_t high = 0;

    bool operator==(const Key& o) const { return low == o.low && high == o.high; }
};

struct KeyHash {
    std::size_t operator()(const Key& k) const {
        std::uint64_t z = k.low ^ (k.high * 0x9e3779b97f4a7c15ULL) ^ 0x243f6a8885a308d3ULL;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return static_cast<std::size_t>(z ^ (z >> 31));
    }
};

using States = exact::CountStates<Key, KeyHash>;
using Slots = std::array<std::uint8_t, maxSlots>;

constexpr std::uint8_t top = 1;
constexpr std::uint8_t fresh = 255;  // the added site's own label, until it joins a cluster

Slots unpack(const Key& k, int slots) {
    Slots l{};
    for (int i = 0; i < slots; ++i) {
        const std::uint64_t word = i < 16 ? k.low : k.high;
        l[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((word >> (4 * (i % 16))) & 15U);
    }
    return l;
}

// The labels renumbered by first appearance (the top's kept), and whether the top's cluster is
// among them.
std::pair<Key, bool> canonical(const Slots& l, int slots) {
    std::array<std::uint8_t, 256> renamed{};
    std::uint8_t next = 2;
    Key k;
    bool touchesTop = false;
    for (int i = 0; i < slots; ++i) {
        std::uint8_t label = l[static_cast<std::size_t>(i)];
        if (label == top) {
            touchesTop = true;
        } else if (label != 0) {
            if (renamed[label] == 0) {
                if (next > 15) {
                    throw std::logic_error("more clusters than a frontier's labels hold");
                }
                renamed[label] = next++;
            }
            label = renamed[label];
        }
        (i < 16 ? k.low : k.high) |= std::uint64_t{label} << (4 * (i % 16));
    }
    return {k, touchesTop};
}

// Joins the clusters labelled a and b (b may be closed: nothing happens) and gives the label of
// the joined cluster, the top's if either touches it.
std::uint8_t join(Slots& l, int slots, std::uint8_t a, std::uint8_t b) {
    if (b == 0 || a == b) {
        return a;
    }
    const std::uint8_t joined = a == top || b == top ? top : a;
    for (int i = 0; i < slots; ++i) {
        std::uint8_t& label = l[static_cast<std::size_t>(i)];
        if (label == a || label == b) {
            label = joined;
        }
    }
    return joined;
}

std::size_t wordsOfCounts(std::int64_t elements) {
    // The largest count, C(elements, elements / 2), with a bit to spare against rounding.
    const auto e = static_cast<double>(elements);
    const double bits = (std::lgamma(e + 1) - 2 * std::lgamma(e / 2 + 1)) / std::log(2.0);
    return static_cast<std::size_t>((bits + 1) / 64) + 1;
}

std::int64_t elementsOf(Model model, int width, int height) {
    const auto w = static_cast<std::int64_t>(width);
    const auto h = static_cast<std::int64_t>(height);
    return model == Model::bond ? (w - 1) * h + w * (h - 1) : w * h;
}

// One site's step: the successors of every state, into `to`, and the spanned into `spanned`.
struct Step {
    LatticeKind lattice;
    Model model;
    int width;
    int height;
    int slots;
    int r;
    int c;
    std::size_t last;  // the highest count kept before the step: the elements added so far
    std::size_t words;

    bool triangular() const { return lattice == LatticeKind::triangular; }

    void into(States& to, const Slots& labels, const std::uint64_t* counts, unsigned shift,
              exact::Absorbed& spanned, std::uint8_t added) const {
        if (r == height - 1 && added == top) {
            spanned.add(counts, words, last, static_cast<int>(shift));
            return;
        }
        const auto [key, touchesTop] = canonical(labels, slots);
        // Before the first row is complete, its sites still to come may join the top.
        if (!touchesTop && (r > 0 || c == width - 1)) {
            return;
        }
        exact::addCounts(words, to.at(key), counts, last, static_cast<int>(shift));
    }

    void bondSuccessors(States& to, const Slots& labels, const std::uint64_t* counts,
                        exact::Absorbed& spanned) const {
        const auto at = static_cast<std::size_t>(c);
        for (unsigned open = 0; open < 4; ++open) {
            const bool up = (open & 1U) != 0;
            const bool left = (open & 2U) != 0;
            if ((up && r == 0) || (left && c == 0)) {
                continue;
            }
            Slots next = labels;
            std::uint8_t added = r == 0 ? top : fresh;
            if (up) {
                added = join(next, slots, added, next[at]);
            }
            if (left) {
                added = join(next, slots, added, next[at - 1]);
            }
            next[at] = added;
            into(to, next, counts, static_cast<unsigned>(up) + static_cast<unsigned>(left), spanned,
                 added);
        }
    }

    void siteSuccessors(States& to, const Slots& labels, const std::uint64_t* counts,
                        exact::Absorbed& spanned) const {
        const auto at = static_cast<std::size_t>(c);
        const auto diagonal = static_cast<std::size_t>(width);
        // The site above, leaving the row's slots, is the next site's above-left neighbour.
        const auto keepAbove = [&](Slots& next) {
            if (triangular()) {
                next[diagonal] = c + 1 < width ? next[at] : 0;
            }
        };
        Slots shut = labels;
        keepAbove(shut);
        shut[at] = 0;
        into(to, shut, counts, 0, spanned, 0);

        Slots next = labels;
        std::uint8_t added = r == 0 ? top : fresh;
        if (r > 0) {
            added = join(next, slots, added, next[at]);
        }
        if (c > 0) {
            added = join(next, slots, added, next[at - 1]);
        }
        if (triangular() && r > 0 && c > 0) {
            added = join(next, slots, added, next[diagonal]);
        }
        keepAbove(next);
        next[at] = added;
        into(to, next, counts, 1, spanned, added);
    }
};

}  // namespace

int maxLatticeExactSide(LatticeKind lattice, Model model) {
    // 12 x 12 bonds took 134 s and 4.7 GiB, 13 would take about 35 GiB; 13 x 13 triangular
    // sites 68 s and 2.7 GiB, 14 about 12 GiB.
    if (lattice == LatticeKind::square && model == Model::bond) {
        return 12;
    }
    if (lattice == LatticeKind::triangular && model == Model::site) {
        return 13;
    }
    return lattice == LatticeKind::square ? maxExactSide : 0;
}

bool latticeCounted(LatticeKind lattice, Model model) {
    return lattice == LatticeKind::square ||
           (lattice == LatticeKind::triangular && model == Model::site);
}

SpanningCounts latticeCounts(LatticeKind lattice, Model model, int width, int height,
                             std::uint64_t memoryLimit, const std::atomic<bool>* cancel) {
    if (!latticeCounted(lattice, model) || width < 1 || width > maxWidth || height < 1) {
        throw std::invalid_argument(
            "latticeCounts: square bonds or sites, or triangular sites, "
            "1 to " +
            std::to_string(maxWidth) + " wide, not " + latticeName(lattice) + " " +
            modelName(model) + " " + std::to_string(width) + " x " + std::to_string(height));
    }
    const std::int64_t elements = elementsOf(model, width, height);
    const std::size_t finalWords = wordsOfCounts(elements);
    const int slots = width + (lattice == LatticeKind::triangular ? 1 : 0);
    exact::Budget budget(memoryLimit);
    exact::ChunkPool pool(&budget);
    std::array<States, 2> arenas{States(&pool), States(&pool)};
    exact::Absorbed spanned(finalWords, static_cast<std::size_t>(elements) + 1);
    SpanningCounts result;
    result.n = height;
    result.lattice = lattice;
    result.model = model;

    std::size_t current = 0;
    arenas[current].clear(1, 1, 1);
    arenas[current].at(Key{})[0] = 1;  // nothing added yet: one configuration
    std::size_t done = 0;              // elements added so far
    for (int site = 0; site < width * height; ++site) {
        if (cancel != nullptr && *cancel) {
            throw ExactCancelled("the exact counting was cancelled");
        }
        const int r = site / width;
        const int c = site % width;
        const std::size_t adds =
            model == Model::bond ? (r > 0 ? 1U : 0U) + (c > 0 ? 1U : 0U) : std::size_t{1};
        const std::size_t words = std::min(finalWords, (done + adds) / 64 + 1);
        for (std::size_t e = 0; e < adds; ++e) {
            spanned.anySite(done + e);
        }
        States& from = arenas[current];
        States& to = arenas[1 - current];
        if (words > from.words) {
            from.widen(words);
        }
        to.clear(from.size() * 2, done + adds + 1, words);
        const Step step{lattice, model, width, height, slots, r, c, done, words};
        for (std::size_t s = 0; s < from.size(); ++s) {
            const Slots labels = unpack(from.keys[s], slots);
            if (model == Model::bond) {
                step.bondSuccessors(to, labels, from.of(s), spanned);
            } else {
                step.siteSuccessors(to, labels, from.of(s), spanned);
            }
            from.doneWith(s);
        }
        from.clear(1, 1, 1);
        result.largestStateCount = std::max(result.largestStateCount, to.size());
        current = 1 - current;
        done += adds;
    }
    result.spanning = spanned.bigCounts();
    result.bytes = budget.peak * sizeof(std::uint64_t);
    return result;
}

std::uint64_t latticeBytesEstimate(LatticeKind lattice, Model model, int n) {
    // The states of the widest step, as measured (they grow about 3.6 a column under bonds and
    // 2.8 under triangular sites); square sites, never estimated here, as the triangular ones.
    constexpr std::array<double, 14> bonds = {0,    0,    1,     9,     28,     90,     297,
                                              1001, 3432, 11934, 41990, 149226, 534888, 1.93e6};
    constexpr std::array<double, 14> sites = {0,    0,    4,     20,    68,    189,    518,
                                              1422, 3915, 10813, 29964, 83304, 232323, 649845};
    const auto at = static_cast<std::size_t>(std::clamp(n, 0, 13));
    const double states =
        (lattice == LatticeKind::square && model == Model::bond ? bonds : sites)[at];
    // Every count of the widest step in the final width, a quarter more for the next step's
    // growing while this one's blocks go back, and the hashes and keys of both.
    const std::int64_t elements = elementsOf(model, n, n);
    const double words =
        states * static_cast<double>(elements + 1) * static_cast<double>(wordsOfCounts(elements));
    return static_cast<std::uint64_t>(words * sizeof(std::uint64_t) * 1.25 + states * 160);
}
