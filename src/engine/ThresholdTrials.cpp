#include "engine/ThresholdTrials.h"

#include "engine/Parallel.h"
#include "engine/Sweep.h"

#include <algorithm>
#include <optional>

namespace {

std::uint64_t mix64(std::uint64_t x) {
    return SplitMix64(x).next();
}

}  // namespace

std::uint64_t trialKey(std::uint64_t seed, std::uint64_t index) {
    // mix64 is a bijection, so for one seed the keys of distinct indices differ.
    return mix64(seed) ^ mix64(~index);
}

ShuffledOrder trialOrder(int n, std::uint64_t seed, std::uint64_t index) {
    ShuffledOrder order(static_cast<std::uint32_t>(n) * static_cast<std::uint32_t>(n));
    order.restart(trialKey(seed, index));
    return order;
}

namespace {

template <typename Word>
int openUntilSpanning(OpenSweep<Word, false>& sweep, ShuffledOrder& order,
                      const std::atomic<bool>* cancel, std::atomic<std::int64_t>* sites) {
    sweep.reset();
    std::uint32_t spanned = order.size();  // a fully open grid spans
    const auto visit = [&](std::uint32_t site, std::uint32_t opened) {
        if (sweep.open(site)) {
            spanned = opened;
            return false;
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
    return static_cast<int>(spanned);
}

}  // namespace

// One of the two, by the size: 32-bit words where they can count the cells.
struct TrialRunner::Sweeps {
    explicit Sweeps(int n) : order(static_cast<std::uint32_t>(n) * static_cast<std::uint32_t>(n)) {}
    ShuffledOrder order;
    std::optional<OpenSweep<std::uint32_t, false>> narrow;
    std::optional<OpenSweep<std::uint64_t, false>> wide;
};

TrialRunner::TrialRunner(int side) : n(side), sweeps(std::make_unique<Sweeps>(side)) {
    if (n <= OpenSweep<std::uint32_t>::maxSide()) {
        sweeps->narrow.emplace(n);
    } else {
        sweeps->wide.emplace(n);
    }
}

TrialRunner::~TrialRunner() = default;
TrialRunner::TrialRunner(TrialRunner&&) noexcept = default;
TrialRunner& TrialRunner::operator=(TrialRunner&&) noexcept = default;

int TrialRunner::run(std::uint64_t seed, std::uint64_t index, const std::atomic<bool>* cancel,
                     std::atomic<std::int64_t>* sites) {
    sweeps->order.restart(trialKey(seed, index));
    return sweeps->narrow ? openUntilSpanning(*sweeps->narrow, sweeps->order, cancel, sites)
                          : openUntilSpanning(*sweeps->wide, sweeps->order, cancel, sites);
}

std::uint64_t trialBytes(int n) {
    const auto cells = static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(n);
    // One word per cell in the sweep, and the order's 4 bytes a cell.
    const std::uint64_t word = n <= OpenSweep<std::uint32_t>::maxSide() ? 4 : 8;
    return cells * (word + 4) + 4096;
}

std::vector<int> runTrials(const TrialSettings& settings, std::atomic<std::int64_t>* done,
                           const std::atomic<bool>* cancel, std::atomic<std::int64_t>* sites) {
    std::vector<int> counts(static_cast<std::size_t>(settings.trials));
    forEachIndexWith(
        settings.trials, settings.threads, [&] { return TrialRunner(settings.n); },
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
