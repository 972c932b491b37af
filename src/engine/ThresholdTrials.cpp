#include "engine/ThresholdTrials.h"

#include "base/Parallel.h"
#include "engine/Lattice.h"
#include "engine/Sweep.h"

#include <algorithm>

namespace {

std::uint64_t mix64(std::uint64_t x) {
    return SplitMix64(x).next();
}

}  // namespace

std::uint64_t trialKey(std::uint64_t seed, std::uint64_t index, const TrialShape& shape) {
    // The shape's words folded through the mix, then the seed's: mix64 is a bijection, so for
    // one seed and shape the keys of distinct indices differ.
    const std::uint64_t kinds =
        (static_cast<std::uint64_t>(shape.lattice) * 2 + static_cast<std::uint64_t>(shape.model)) *
            2 +
        static_cast<std::uint64_t>(shape.boundary);
    std::uint64_t what = mix64(kinds << 32 | static_cast<std::uint32_t>(shape.width));
    what = mix64(what ^ static_cast<std::uint32_t>(shape.height));
    return mix64(mix64(seed) ^ what) ^ mix64(~index);
}

ShuffledOrder trialOrder(int n, std::uint64_t seed, std::uint64_t index, LatticeKind lattice,
                         Model model) {
    return trialOrder(latticeShape(n, lattice, model), seed, index);
}

ShuffledOrder trialOrder(const TrialShape& shape, std::uint64_t seed, std::uint64_t index) {
    std::int64_t elements = 0;
    if (shape.width == shape.height) {
        requireTrialSide("trialOrder", shape.height, shape.lattice, shape.model, shape.boundary);
        elements = orderSize(shape.lattice, shape.model, shape.height);
    } else {
        require(shape.lattice == LatticeKind::square && shape.model == Model::site &&
                    shape.boundary == Boundary::open,
                "trialOrder", "a rectangle", "of square sites on open boundaries", shape.width);
        elements = std::int64_t{shape.width} * shape.height;
        require(shape.width >= 1 && shape.height >= 1 && elements <= 0xffffffffLL, "trialOrder",
                "a rectangle's sides", "at least 1, with fewer than 2^32 cells", shape.width);
    }
    ShuffledOrder order(static_cast<std::uint32_t>(elements));
    order.restart(trialKey(seed, index, shape));
    return order;
}

// One sweep engine for the lattice, model and size, and the order it opens.
struct TrialRunner::Sweeps {
    explicit Sweeps(std::uint32_t size) : order(size) {}
    TrialShape shape;
    virtual ~Sweeps() = default;
    Sweeps(const Sweeps&) = delete;
    Sweeps& operator=(const Sweeps&) = delete;
    virtual int run(const std::atomic<bool>* cancel, std::atomic<std::int64_t>* sites) = 0;
    ShuffledOrder order;
};

namespace {

template <typename Sweep>
struct SweepOf : TrialRunner::Sweeps {
    SweepOf(int n, std::uint32_t size, const std::atomic<bool>* cancel)
        : Sweeps(size), sweep(n, cancel), fresh(cancel == nullptr || !*cancel) {}

    // The elements open when the grid first spans (every one if it never does).
    int run(const std::atomic<bool>* cancel, std::atomic<std::int64_t>* sites) override {
        // Stopped, a reset (even the one made with the sweep) may be part done.
        if (cancel != nullptr && *cancel) {
            throw TrialsCancelled();
        }
        // The sweep is made reset: its first trial need not write its words again.
        if (!fresh) {
            sweep.reset(cancel);
        }
        fresh = false;
        std::uint32_t spanned = order.size();
        std::uint32_t present = 0;  // bonds the lattice has, opened
        const auto visit = [&](std::uint32_t element, std::uint32_t position) {
            if constexpr (Sweep::opens == Model::site) {
                // Every site is there: the count is the position.
                if (sweep.open(element) == Sweep::spans) {
                    spanned = position;
                    return false;
                }
            } else {
                const int opened = sweep.open(element);
                present += opened == Sweep::absent ? 0 : 1;
                if (opened == Sweep::spans) {
                    spanned = present;
                    return false;
                }
            }
            return true;
        };
        const std::int64_t added = sweepInOrder(sweep, order, visit, cancel, sites);
        if (sites != nullptr) {
            sites->fetch_sub(added, std::memory_order_relaxed);
        }
        if (cancel != nullptr && *cancel) {
            throw TrialsCancelled();
        }
        if constexpr (Sweep::opens == Model::bond) {
            spanned = std::min(spanned, present);
        }
        return static_cast<int>(spanned);
    }

    Sweep sweep;
    bool fresh;  // reset whole when made, and not used since
};

}  // namespace

TrialRunner::TrialRunner(int side, LatticeKind lattice, Model model,
                         const std::atomic<bool>* cancel) {
    requireTrialSide("TrialRunner", side, lattice, model);
    const auto size = static_cast<std::uint32_t>(orderSize(lattice, model, side));
    withLattice(lattice, [&](auto l) {
        using L = decltype(l);
        withModel(model, [&](auto m) {
            constexpr Model M = decltype(m)::value;
            using Narrow = LatticeOpenSweep<L, M, std::uint32_t, false>;
            if (side <= Narrow::maxSide()) {
                sweeps = std::make_unique<SweepOf<Narrow>>(side, size, cancel);
            } else {
                sweeps = std::make_unique<SweepOf<LatticeOpenSweep<L, M, std::uint64_t, false>>>(
                    side, size, cancel);
            }
        });
    });
    sweeps->shape = latticeShape(side, lattice, model);
}

TrialRunner::~TrialRunner() = default;
TrialRunner::TrialRunner(TrialRunner&&) noexcept = default;
TrialRunner& TrialRunner::operator=(TrialRunner&&) noexcept = default;

int TrialRunner::run(std::uint64_t seed, std::uint64_t index, const std::atomic<bool>* cancel,
                     std::atomic<std::int64_t>* sites) {
    sweeps->order.restart(trialKey(seed, index, sweeps->shape));
    return sweeps->run(cancel, sites);
}

std::uint64_t trialBytes(int n, LatticeKind lattice, Model model) {
    const auto sites = static_cast<std::uint64_t>(latticeSites(lattice, n));
    const auto order = static_cast<std::uint64_t>(orderSize(lattice, model, n));
    // One word per site in the sweep, and the order's.
    const bool narrow = withLattice(lattice, [&](auto l) {
        return n <= LatticeOpenSweep<decltype(l), Model::site, std::uint32_t>::maxSide();
    });
    return sites * (narrow ? 4 : 8) + ShuffledOrder::bytes(order) + 4096;
}

std::vector<int> runTrials(const TrialSettings& settings, std::atomic<std::int64_t>* done,
                           const std::atomic<bool>* cancel, std::atomic<std::int64_t>* sites) {
    requireTrialSide("runTrials", settings.n, settings.lattice, settings.model);
    requireRun("runTrials", settings.trials, settings.threads);
    std::vector<int> counts(static_cast<std::size_t>(settings.trials));
    forEachIndexWith(
        settings.trials, settings.threads,
        [&] { return TrialRunner(settings.n, settings.lattice, settings.model, cancel); },
        [&](TrialRunner& runner, std::int64_t i) {
            if (cancel != nullptr && *cancel) {
                throw TrialsCancelled();
            }
            counts[static_cast<std::size_t>(i)] = runner.run(
                settings.seed, settings.firstTrial + static_cast<std::uint64_t>(i), cancel, sites);
            if (done != nullptr) {
                ++*done;
            }
        });
    return counts;
}
