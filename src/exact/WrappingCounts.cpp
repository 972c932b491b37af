#include "exact/WrappingCounts.h"

#include "base/Parallel.h"
#include "exact/CountStates.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>

namespace {

constexpr int maxSlots = 2 * maxWrappingSide;

// A state: slots 0 .. n-1 the frontier, n .. 2n-1 the first row; each a cluster label (0
// closed; numbered 1, 2, ... in order of first appearance) and a winding, 0 at each cluster's
// first slot, kept as winding + 128 (0 for a closed slot).
constexpr int windingBias = 128;

struct Torus {
    std::array<std::uint8_t, maxSlots> label{};
    std::array<std::uint8_t, maxSlots> winding{};

    int windingOf(std::size_t slot) const { return int{winding[slot]} - windingBias; }

    bool operator==(const Torus& o) const { return std::memcmp(this, &o, sizeof(Torus)) == 0; }
};
static_assert(sizeof(Torus) == std::size_t{2} * maxSlots, "Torus is compared and hashed as bytes");

using States = exact::CountStates<Torus, exact::WordsHash<Torus>>;

// A state being changed: the 2n slots and, in slot 2n, the site being added.
struct Work {
    std::array<std::uint8_t, maxSlots + 1> label{};
    std::array<int, maxSlots + 1> winding{};
};

constexpr std::uint8_t newLabel = 255;  // the added site's own, until it joins a cluster

Work unpack(const Torus& t) {
    Work w;
    for (int i = 0; i < maxSlots; ++i) {
        w.label[static_cast<std::size_t>(i)] = t.label[static_cast<std::size_t>(i)];
        const auto s = static_cast<std::size_t>(i);
        w.winding[s] = t.label[s] == 0 ? 0 : t.windingOf(s);
    }
    return w;
}

Torus canonical(const Work& w, int n) {
    std::array<std::uint8_t, 256> renamed{};
    std::array<int, 256> base{};
    std::uint8_t next = 0;
    Torus t;
    for (int i = 0; i < 2 * n; ++i) {
        const auto s = static_cast<std::size_t>(i);
        const std::uint8_t old = w.label[s];
        if (old == 0) {
            continue;
        }
        if (renamed[old] == 0) {
            renamed[old] = ++next;
            base[old] = w.winding[s];
        }
        const int winding = w.winding[s] - base[old];
        if (winding < -windingBias || winding >= windingBias) {
            throw std::logic_error("a winding beyond a byte in the torus's transfer matrix");
        }
        t.label[s] = renamed[old];
        t.winding[s] = static_cast<std::uint8_t>(winding + windingBias);
    }
    return t;
}

// Joins the added site (slot 2n) to the open site in `slot`, whose unwrapped copy next to it
// has winding e more than the added site's; whether that closes a wrapping cycle.
bool join(Work& w, int n, int slot, int e) {
    const auto added = std::size_t{2} * static_cast<std::size_t>(n);
    const auto s = static_cast<std::size_t>(slot);
    const std::uint8_t other = w.label[s];
    if (other == 0) {
        return false;
    }
    const int expected = w.winding[added] + e;
    if (other == w.label[added]) {
        return w.winding[s] != expected;
    }
    const int shift = expected - w.winding[s];
    for (std::size_t i = 0; i <= added; ++i) {
        if (w.label[i] == other) {
            w.label[i] = w.label[added];
            w.winding[i] += shift;
        }
    }
    return false;
}

// Opens site (r, c) into the frontier: joined up (r > 0), left (c > 0), and from the last
// column to the first across the row's wrap. Whether it wraps.
bool open(Work& w, int n, int r, int c) {
    const auto added = std::size_t{2} * static_cast<std::size_t>(n);
    w.label[added] = newLabel;
    w.winding[added] = 0;
    bool wraps = r > 0 && join(w, n, c, 0);
    wraps = wraps || (c > 0 && join(w, n, c - 1, 0));
    wraps = wraps || (c == n - 1 && join(w, n, 0, 1));
    w.label[static_cast<std::size_t>(c)] = w.label[added];
    w.winding[static_cast<std::size_t>(c)] = w.winding[added];
    w.label[added] = 0;
    return wraps;
}

// The state after the first row `row` (bit c for column c), or nothing when the row wraps.
std::optional<Torus> firstRow(int n, std::uint32_t row) {
    Work w;
    for (int c = 0; c < n; ++c) {
        if (((row >> c) & 1U) != 0) {
            if (open(w, n, 0, c)) {
                return std::nullopt;
            }
            w = unpack(canonical(w, n));  // so that the next site's label is new
        }
    }
    for (int c = 0; c < n; ++c) {
        const auto s = static_cast<std::size_t>(c);
        w.label[s + static_cast<std::size_t>(n)] = w.label[s];
        w.winding[s + static_cast<std::size_t>(n)] = w.winding[s];
    }
    return canonical(w, n);
}

// Whether joining the last row (the frontier) to the first across the seam wraps: a union-find
// over the clusters, each with its frame's offset (in windings) from its parent's.
bool seamWraps(const Torus& t, int n) {
    struct Node {
        int parent;
        int dx;
        int dy;
    };
    std::array<Node, maxSlots + 1> nodes{};
    for (int i = 0; i <= maxSlots; ++i) {
        nodes[static_cast<std::size_t>(i)] = Node{i, 0, 0};
    }
    auto find = [&](int a) {
        Node offset{a, 0, 0};
        while (nodes[static_cast<std::size_t>(offset.parent)].parent != offset.parent) {
            const Node& up = nodes[static_cast<std::size_t>(offset.parent)];
            offset = Node{up.parent, offset.dx + up.dx, offset.dy + up.dy};
        }
        return offset;
    };
    for (int c = 0; c < n; ++c) {
        const auto last = static_cast<std::size_t>(c);
        const auto first = last + static_cast<std::size_t>(n);
        if (t.label[last] == 0 || t.label[first] == 0) {
            continue;
        }
        // The first row's frame sits one winding down and wA - wB across from the last row's.
        const Node a = find(t.label[last]);
        const Node b = find(t.label[first]);
        const int wantX = a.dx + t.windingOf(last) - t.windingOf(first);
        const int wantY = a.dy + 1;
        if (a.parent == b.parent) {
            if (b.dx != wantX || b.dy != wantY) {
                return true;
            }
            continue;
        }
        nodes[static_cast<std::size_t>(b.parent)] = Node{a.parent, wantX - b.dx, wantY - b.dy};
    }
    return false;
}

// The first rows up to rotating and reflecting the columns: one of each class, with its size.
std::vector<std::pair<std::uint32_t, int>> firstRows(int n) {
    const std::uint32_t all = (1U << n) - 1;
    std::vector<std::pair<std::uint32_t, int>> rows;
    for (std::uint32_t row = 0; row <= all; ++row) {
        std::vector<std::uint32_t> images;
        for (int t = 0; t < n; ++t) {
            const std::uint32_t rotated = ((row << t) | (row >> (n - t))) & all;
            std::uint32_t reflected = 0;
            for (int c = 0; c < n; ++c) {
                reflected |= ((rotated >> c) & 1U) << (n - 1 - c);
            }
            images.push_back(rotated);
            images.push_back(reflected);
        }
        std::sort(images.begin(), images.end());
        if (images.front() == row) {
            const auto distinct = std::unique(images.begin(), images.end()) - images.begin();
            rows.emplace_back(row, static_cast<int>(distinct));
        }
    }
    return rows;
}

// A thread's two arenas of states, the step's and the next one's, which swap roles each step.
struct Worker {
    explicit Worker(exact::Budget* budget) : pool(budget), arenas{States(&pool), States(&pool)} {}
    exact::ChunkPool pool;
    std::array<States, 2> arenas;
    std::size_t current = 0;

    States& old() { return arenas[current]; }
    States& next() { return arenas[1 - current]; }
    void swap() { current = 1 - current; }
    // Every block back to the budget, between first rows.
    void release() {
        arenas[0].clear(1, 1, 1);
        arenas[1].clear(1, 1, 1);
        pool.trim();
    }
};

// The wrapping configurations whose first row is `row`, by open sites.
exact::Absorbed wrappingBelow(int n, std::uint32_t row, Worker& worker, std::size_t& largest,
                              const std::atomic<bool>* cancel) {
    const int cells = n * n;
    const std::size_t finalWords = exact::finalWords(n);
    const auto firstOpen = static_cast<std::size_t>(__builtin_popcount(row));
    exact::Absorbed wrapped(finalWords, static_cast<std::size_t>(cells) + 1);
    const std::optional<Torus> start = firstRow(n, row);
    const std::uint64_t one = 1;
    if (!start) {
        wrapped.add(&one, 1, 0, static_cast<int>(firstOpen));
        for (std::size_t k = firstOpen; k < static_cast<std::size_t>(cells); ++k) {
            wrapped.anySite(k);
        }
        return wrapped;
    }
    States& old = worker.old();
    old.clear(1, 1, 1);
    old.at(*start)[0] = 1;
    for (int site = n; site < cells; ++site) {
        if (cancel != nullptr && *cancel) {
            throw ExactCancelled("the exact counting was cancelled");
        }
        const int r = site / n;
        const int c = site % n;
        // The counts are by open sites below the first row: up to `last` before this site.
        const auto last = static_cast<std::size_t>(site - n);
        const std::size_t words = std::min(finalWords, last / 64 + 1);
        if (words > worker.old().words) {
            worker.old().widen(words);
        }
        wrapped.anySite(firstOpen + last);
        States& from = worker.old();
        States& to = worker.next();
        to.clear(from.size() * 2, last + 2, words);
        for (std::size_t s = 0; s < from.size(); ++s) {
            const Work w = unpack(from.keys[s]);
            const std::uint64_t* counts = from.of(s);
            Work shut = w;
            shut.label[static_cast<std::size_t>(c)] = 0;
            shut.winding[static_cast<std::size_t>(c)] = 0;
            exact::addCounts(words, to.at(canonical(shut, n)), counts, last, 0);
            Work opened = w;
            if (open(opened, n, r, c)) {
                wrapped.add(counts, words, last, static_cast<int>(firstOpen) + 1);
            } else {
                exact::addCounts(words, to.at(canonical(opened, n)), counts, last, 1);
            }
            from.doneWith(s);
        }
        largest = std::max(largest, to.size());
        worker.swap();
    }
    const States& final = worker.old();
    for (std::size_t s = 0; s < final.size(); ++s) {
        if (seamWraps(final.keys[s], n)) {
            wrapped.add(final.of(s), final.words, static_cast<std::size_t>(cells - n),
                        static_cast<int>(firstOpen));
        }
    }
    return wrapped;
}

}  // namespace

SpanningCounts wrappingCounts(int n, std::uint64_t memoryLimit, int threads,
                              const std::atomic<bool>* cancel) {
    const int cells = n * n;
    const std::size_t finalWords = exact::finalWords(n);
    exact::Absorbed total(finalWords, static_cast<std::size_t>(cells) + 1);
    SpanningCounts result;
    result.n = n;
    result.periodic = true;
    if (n == 1) {
        const std::uint64_t one = 1;
        total.add(&one, 1, 0, 1);  // the one site is its own neighbour both ways
        result.spanning = total.bigCounts();
        return result;
    }
    if (threads <= 0) {
        threads = static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
    }
    const auto rows = firstRows(n);
    exact::Budget budget(memoryLimit);
    std::mutex mutex;
    std::vector<std::size_t> again;  // first rows the memory could not hold beside the others'
    auto count = [&](Worker& worker, std::size_t i) {
        const auto [row, multiplicity] = rows[i];
        std::size_t largest = 0;
        const exact::Absorbed wrapped = wrappingBelow(n, row, worker, largest, cancel);
        worker.release();
        const std::lock_guard<std::mutex> lock(mutex);
        for (int m = 0; m < multiplicity; ++m) {
            total.add(wrapped.counts.data(), finalWords, static_cast<std::size_t>(cells), 0);
        }
        result.largestStateCount = std::max(result.largestStateCount, largest);
    };
    forEachIndexWith(
        static_cast<std::int64_t>(rows.size()), threads, [&] { return Worker(&budget); },
        [&](Worker& worker, std::int64_t i) {
            try {
                count(worker, static_cast<std::size_t>(i));
            } catch (const ExactMemoryExceeded&) {
                if (threads == 1) {
                    throw;
                }
                worker.release();
                const std::lock_guard<std::mutex> lock(mutex);
                again.push_back(static_cast<std::size_t>(i));
            }
        });
    // Then those one at a time, with all the memory; one that does not fit alone ends the run.
    std::sort(again.begin(), again.end());
    for (const std::size_t i : again) {
        Worker alone(&budget);
        count(alone, i);
    }
    result.spanning = total.bigCounts();
    result.bytes = budget.peak * sizeof(std::uint64_t);
    return result;
}

std::uint64_t wrappingBytesEstimate(int n) {
    // The first row with the most states had 676 799 at n = 8 and 2 467 746 at 9; they grew
    // 12.8 times onto an even side (from 5 and 7) and 4.1 and 3.6 onto an odd one, so this is
    // high beyond 9 for odd sides. Alone the largest took 291 MiB of counts and 435 MiB in all
    // at 8. Half as much again for the steps' counts of up to n² - n + 2 a state in two words,
    // and 160 bytes a state for its frontier and hash.
    // At 9 the peak was three times what that gives: 13.1 GiB resident on 15 threads (where it
    // gave 4.5), so from 9 on the estimate is tripled, and a size refused rather than failing
    // after a minute.
    const double states = n <= 8 ? 676799 * std::pow(12.8, n - 8) : 2467746 * std::pow(12.8, n - 9);
    const double words = static_cast<double>(n) * n - n + 2;
    const double measured = n >= 9 ? 3 : 1;
    return static_cast<std::uint64_t>(measured * states *
                                      (words * 2 * sizeof(std::uint64_t) * 1.5 + 160));
}
