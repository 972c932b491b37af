#include "LatticeSession.h"

#include "arguments/Limits.h"
#include "engine/ShuffledOrder.h"
#include "engine/Sweep.h"
#include "engine/ThresholdTrials.h"

#include <algorithm>
#include <chrono>
#include <utility>

// One sweep engine for the lattice, model and boundary, seen through what the panel asks.
struct LatticeSession::Sweeper {
    explicit Sweeper(std::uint32_t size) : order(size) {}
    virtual ~Sweeper() = default;
    Sweeper(const Sweeper&) = delete;
    Sweeper& operator=(const Sweeper&) = delete;
    static constexpr int absent = -1;
    static constexpr int spans = 8;  // beside the wrap flags 1, 2, 4 along x, y, z
    virtual void reset() = 0;
    // absent, or the flags the opening raised.
    virtual int open(std::uint32_t element) = 0;
    virtual bool isOpen(std::int32_t site) const = 0;
    virtual std::int32_t find(std::int32_t site) = 0;
    // 1 when the cluster of an open site's root touches the first row, 2 the last (open only).
    virtual int ends(std::int32_t root) = 0;
    // The site bond (site, d) leads to, or -1 where the lattice lacks it.
    virtual std::int32_t bondTo(std::int32_t site, int d) const = 0;
    virtual int directions() const = 0;
    ShuffledOrder order;
};

namespace {

template <typename Sweep>
struct SweeperOf : LatticeSession::Sweeper {
    SweeperOf(int n, std::uint32_t size) : Sweeper(size), sweep(n), grid(n) {}
    using Grid = typename Sweep::Grid;

    void reset() override { sweep.reset(); }
    int open(std::uint32_t element) override {
        const int got = sweep.open(static_cast<typename Sweep::Element>(element));
        if (got == Sweep::absent) {
            return absent;
        }
        if constexpr (Sweep::periodic) {
            return got;
        } else {
            return got == Sweep::spans ? spans : 0;
        }
    }
    bool isOpen(std::int32_t site) const override {
        return sweep.isOpen(static_cast<typename Sweep::Element>(site));
    }
    std::int32_t find(std::int32_t site) override {
        if constexpr (Sweep::periodic) {
            return sweep.find(site).root;
        } else {
            return static_cast<std::int32_t>(
                sweep.find(static_cast<typename Sweep::Element>(site)));
        }
    }
    int ends(std::int32_t root) override {
        if constexpr (Sweep::periodic) {
            return 0;
        } else {
            const auto r = static_cast<typename Sweep::Element>(root);
            return (sweep.reachesTop(r) ? 1 : 0) | (sweep.reachesBottom(r) ? 2 : 0);
        }
    }
    std::int32_t bondTo(std::int32_t site, int d) const override {
        const auto s = static_cast<std::uint32_t>(site);
        const std::uint32_t to = Sweep::periodic ? grid.bondOnTorus(s, d) : grid.bondInside(s, d);
        return to == Grid::none ? -1 : static_cast<std::int32_t>(to);
    }
    int directions() const override { return Grid::directions; }

    Sweep sweep;
    Grid grid;
};

std::unique_ptr<LatticeSession::Sweeper> makeSweeper(LatticeKind lattice, Model model,
                                                     Boundary boundary, int n) {
    const auto size = static_cast<std::uint32_t>(orderSize(lattice, model, n));
    std::unique_ptr<LatticeSession::Sweeper> made;
    withLattice(lattice, [&](auto l) {
        using L = decltype(l);
        withModel(model, [&](auto m) {
            constexpr Model M = decltype(m)::value;
            if (boundary == Boundary::periodic) {
                made = std::make_unique<SweeperOf<LatticeTorusSweep<L, M>>>(n, size);
            } else {
                made = std::make_unique<SweeperOf<LatticeOpenSweep<L, M, std::uint32_t>>>(n, size);
            }
        });
    });
    return made;
}

}  // namespace

std::string latticeGridRefusal(LatticeKind lattice, Model model, Boundary boundary, int n) {
    const int most = lattice == LatticeKind::cubic ? 64 : 1024;
    const limits::Whole<int> sides = limits::latticeSide(lattice, model);
    const std::string where = std::string("the grid size on the ") + limits::latticeName(lattice) +
                              " lattice (" + limits::modelName(model) + ")";
    if (!sides.holds(n)) {
        return limits::refusal(where, sides.accepted(), std::to_string(n));
    }
    if (n > most) {
        return limits::refusal(where, "at most " + std::to_string(most) + " in the page's grid",
                               std::to_string(n));
    }
    if (limits::latticeSideRefusal(lattice, model, boundary, n)) {
        return limits::refusal("the grid size on the honeycomb torus",
                               limits::acceptedHoneycombTorusSide, std::to_string(n));
    }
    return {};
}

LatticeSession::LatticeSession(LatticeKind lattice, Model model, Boundary boundary, int n,
                               std::uint64_t seed, std::uint64_t trial)
    : lattice(lattice),
      model(model),
      boundary(boundary),
      n(n),
      total(elementCount(lattice, model, boundary, n)),
      sites(latticeSites(lattice, n)),
      key(trialKey(seed, trial, TrialShape{lattice, model, boundary, n, n})),
      sweeper(makeSweeper(lattice, model, boundary, n)) {
    const auto s = static_cast<std::size_t>(sites);
    if (model == Model::bond) {
        openBond.assign(static_cast<std::size_t>(orderSize(lattice, model, n)), 0);
    }
    wrapFlags.assign(s, 0);
    rootOf.assign(s, -1);
    sizeOf.assign(s, 0);
    flagsOf.assign(s, 0);
    const auto bytes = static_cast<std::size_t>(4) * n * n;
    states0.assign(bytes, 0);
    clusters0.assign(bytes, 0);
    shownStates.assign(bytes, 0);
    shownClusters.assign(bytes, 0);
    shownRoots.assign(static_cast<std::size_t>(n) * n, -1);
    reset();
}

LatticeSession::~LatticeSession() = default;

double LatticeSession::nowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

void LatticeSession::reset() {
    sweeper->reset();
    sweeper->order.restart(key);
    std::fill(openBond.begin(), openBond.end(), 0);
    std::fill(wrapFlags.begin(), wrapFlags.end(), 0);
    count = 0;
    prefix = 0;
    wanted = 0;
    byHand.clear();
    firstSpan = 0;
    firstWrap = {};
    dirty();
}

void LatticeSession::dirty() {
    phase = 0;
    cursor = 0;
    ready = false;
}

std::int64_t LatticeSession::percolatedAt() const {
    if (boundary == Boundary::open) {
        return firstSpan;
    }
    std::int64_t first = 0;
    for (const std::int64_t at : firstWrap) {
        if (at != 0 && (first == 0 || at < first)) {
            first = at;
        }
    }
    return first;
}

bool LatticeSession::isOpenElement(std::uint32_t element) const {
    return model == Model::bond ? openBond[element] != 0
                                : sweeper->isOpen(static_cast<std::int32_t>(element));
}

bool LatticeSession::openElement(std::uint32_t element) {
    const int flags = sweeper->open(element);
    if (flags == Sweeper::absent) {
        return false;
    }
    ++count;
    if (model == Model::bond) {
        openBond[element] = 1;
    }
    note(flags);
    if (boundary == Boundary::periodic && (flags & 7) != 0) {
        const std::int32_t site = model == Model::bond
                                      ? static_cast<std::int32_t>(element / sweeper->directions())
                                      : static_cast<std::int32_t>(element);
        wrapFlags[static_cast<std::size_t>(sweeper->find(site))] |=
            static_cast<std::uint8_t>(flags & 7);
    }
    dirty();
    return true;
}

std::int64_t LatticeSession::stepOrder() {
    ShuffledOrder& order = sweeper->order;
    while (order.drawn() < order.size()) {
        const std::uint32_t element = order.next();
        // One opened by hand is passed over, as the console's grid passes over an open cell.
        if (!isOpenElement(element) && openElement(element)) {
            if (byHand.empty()) {
                prefix = count;
            }
            wanted = std::max(wanted, count);
            return element;
        }
    }
    return -1;
}

std::int64_t LatticeSession::step() {
    if (wanted > count) {
        // During a replay, one more of the order once it is done.
        if (wanted >= total) {
            return -1;
        }
        ++wanted;
        return 0;
    }
    return stepOrder();
}

void LatticeSession::stepTo(std::int64_t k) {
    if (wanted > count || !handWaiting.empty()) {
        stepsTo = k;
        return;
    }
    while (orderOpened() < k && stepOrder() >= 0) {
    }
}

bool LatticeSession::openByHand(std::int64_t element) {
    const auto size = static_cast<std::int64_t>(sweeper->order.size());
    if (element < 0 || element >= size) {
        return false;
    }
    if (wanted > count) {
        handWaiting.push_back(element);
        return true;
    }
    const auto e = static_cast<std::uint32_t>(element);
    if (isOpenElement(e) || !openElement(e)) {
        return false;
    }
    byHand.push_back(static_cast<std::int32_t>(element));
    wanted = count;
    return true;
}

void LatticeSession::note(int flags) {
    if ((flags & Sweeper::spans) != 0 && firstSpan == 0) {
        firstSpan = count;
    }
    for (int axis = 0; axis < 3; ++axis) {
        if ((flags & (1 << axis)) != 0 && firstWrap[static_cast<std::size_t>(axis)] == 0) {
            firstWrap[static_cast<std::size_t>(axis)] = count;
        }
    }
}

std::int64_t LatticeSession::advance(std::int64_t steps, std::int64_t target, double deadline,
                                     bool stopAtPercolation) {
    if (wanted > count) {
        return 0;
    }
    std::int64_t done = 0;
    while (done < steps && count < target && count < total) {
        if (stopAtPercolation && percolatedAt() != 0) {
            break;
        }
        stepOrder();
        ++done;
        if ((done & 1023) == 0 && nowMs() > deadline) {
            break;
        }
    }
    return done;
}

void LatticeSession::showPrefix(std::int64_t k) {
    k = std::clamp<std::int64_t>(k, 0, total);
    if (k < count || !byHand.empty()) {
        reset();
    }
    handWaiting.clear();
    stepsTo = 0;
    wanted = k;
    dirty();
}

void LatticeSession::setLayer(int z) {
    const int chosen = std::clamp(z, 0, layers() - 1);
    if (chosen != shownLayer) {
        shownLayer = chosen;
        dirty();
    }
}

bool LatticeSession::work(double deadline) {
    if (ready) {
        return true;
    }
    if (phase == 0) {
        while (count < wanted) {
            if (stepOrder() < 0) {
                break;
            }
            if ((count & 1023) == 0 && nowMs() > deadline) {
                return false;
            }
        }
        std::vector<std::int64_t> waiting;
        waiting.swap(handWaiting);
        for (const std::int64_t element : waiting) {
            openByHand(element);
        }
        const std::int64_t to = std::exchange(stepsTo, 0);
        while (orderOpened() < to && stepOrder() >= 0) {
        }
        phase = 1;
        cursor = 0;
        building = Figures{};
        largestOther = -1;
    }
    if (phase == 1 && !findRoots(deadline)) {
        return false;
    }
    if (phase == 2 && !writeBytes(deadline)) {
        return false;
    }
    std::swap(states0, shownStates);
    std::swap(clusters0, shownClusters);
    const auto layerStart = static_cast<std::ptrdiff_t>(shownLayer) * n * n;
    std::copy(rootOf.begin() + layerStart, rootOf.begin() + layerStart + std::ptrdiff_t{n} * n,
              shownRoots.begin());
    shownFigures = building;
    ready = true;
    return true;
}

bool LatticeSession::spans(std::int32_t root) const {
    const std::uint8_t f = flagsOf[static_cast<std::size_t>(root)];
    return boundary == Boundary::open ? (f & 3) == 3 : (f & 28) != 0;
}

// Every open site's root, and at the roots the clusters' sizes and flags.
bool LatticeSession::findRoots(double deadline) {
    for (; cursor < sites; ++cursor) {
        if ((cursor & 4095) == 0 && cursor > 0 && nowMs() > deadline) {
            return false;
        }
        const auto s = static_cast<std::int32_t>(cursor);
        const auto at = static_cast<std::size_t>(s);
        if (!sweeper->isOpen(s)) {
            rootOf[at] = -1;
            continue;
        }
        rootOf[at] = sweeper->find(s);
    }
    // Sizes and flags at the roots, from the roots found.
    std::fill(sizeOf.begin(), sizeOf.end(), 0);
    std::fill(flagsOf.begin(), flagsOf.end(), 0);
    for (std::int64_t s = 0; s < sites; ++s) {
        const std::int32_t r = rootOf[static_cast<std::size_t>(s)];
        if (r < 0) {
            continue;
        }
        const auto root = static_cast<std::size_t>(r);
        if (sizeOf[root] == 0) {
            ++building.groups;
            flagsOf[root] = static_cast<std::uint8_t>(sweeper->ends(r));
        }
        ++sizeOf[root];
        flagsOf[root] |= static_cast<std::uint8_t>(wrapFlags[static_cast<std::size_t>(s)] << 2);
    }
    for (std::int64_t s = 0; s < sites; ++s) {
        if (rootOf[static_cast<std::size_t>(s)] != static_cast<std::int32_t>(s)) {
            continue;
        }
        const auto r = static_cast<std::int32_t>(s);
        const std::int32_t size = sizeOf[static_cast<std::size_t>(s)];
        building.largest = std::max<std::int64_t>(building.largest, size);
        if (spans(r)) {
            ++building.spanning;
        } else if (largestOther < 0 || size > sizeOf[static_cast<std::size_t>(largestOther)]) {
            largestOther = r;
        }
    }
    phase = 2;
    cursor = 0;
    return true;
}

std::uint8_t LatticeSession::clusterByte(std::int32_t root, bool clusters) const {
    if (spans(root)) {
        return pixelSpanning;
    }
    if (!clusters) {
        return (flagsOf[static_cast<std::size_t>(root)] & 1) != 0 && boundary == Boundary::open
                   ? pixelFull
                   : pixelOpen;
    }
    if (root == largestOther) {
        return pixelLargest;
    }
    // Spread over the palette by a mix of the root, so that neighbouring roots seldom share.
    const auto mixed = static_cast<std::uint32_t>(root) * 2654435761U;
    return static_cast<std::uint8_t>(pixelFirstColour + (mixed >> 16) % pixelColours);
}

// The shown layer's bytes, a row of sites at a time.
bool LatticeSession::writeBytes(double deadline) {
    const int side = 2 * n;
    const std::int64_t layerStart = std::int64_t{shownLayer} * n * n;
    const bool bonds = model == Model::bond;
    const int directions = sweeper->directions();
    for (; cursor < n; ++cursor) {
        if (cursor > 0 && (cursor & 7) == 0 && nowMs() > deadline) {
            return false;
        }
        const auto y = static_cast<int>(cursor);
        for (int x = 0; x < n; ++x) {
            const auto s = static_cast<std::int32_t>(layerStart + std::int64_t{y} * n + x);
            const std::int32_t r = rootOf[static_cast<std::size_t>(s)];
            const std::size_t at =
                std::size_t{2} * static_cast<std::size_t>(y) * static_cast<std::size_t>(side) +
                std::size_t{2} * static_cast<std::size_t>(x);
            const std::size_t places[4] = {at, at + 1, at + side, at + side + 1};
            std::uint8_t siteState = r < 0 ? pixelClosed : clusterByte(r, false);
            std::uint8_t siteCluster = r < 0 ? pixelClosed : clusterByte(r, true);
            if (bonds && r >= 0 && sizeOf[static_cast<std::size_t>(r)] == 1) {
                siteState = siteCluster = pixelAlone;
            }
            states0[places[0]] = siteState;
            clusters0[places[0]] = siteCluster;
            // Right, down, then the third direction where the lattice has one.
            for (int d = 0; d < 3; ++d) {
                const std::size_t place = places[d + 1];
                const std::int32_t to = d < directions ? sweeper->bondTo(s, d) : -1;
                std::uint8_t state = pixelLacking;
                std::uint8_t cluster = pixelLacking;
                if (to >= 0) {
                    const bool isOpen = bonds ? openBond[static_cast<std::size_t>(s) *
                                                             static_cast<std::size_t>(directions) +
                                                         static_cast<std::size_t>(d)] != 0
                                              : r >= 0 && rootOf[static_cast<std::size_t>(to)] >= 0;
                    if (isOpen) {
                        state = clusterByte(r, false);
                        cluster = clusterByte(r, true);
                    } else if (bonds) {
                        state = cluster = pixelClosed;
                    }
                }
                states0[place] = state;
                clusters0[place] = cluster;
            }
        }
    }
    return true;
}
