#include "explorer/ThresholdTrials.h"

#include "explorer/Parallel.h"
#include "explorer/Sweep.h"

#include <algorithm>
#include <optional>

namespace {

std::uint64_t mix64(std::uint64_t x) {
    return SplitMix64(x).next();
}

}  // namespace

SplitMix64 trialRandom(std::uint64_t seed, std::uint64_t index) {
    return SplitMix64(mix64(seed) ^ mix64(~index));
}

RandomPermutation trialOrder(int n, std::uint64_t seed, std::uint64_t index) {
    SplitMix64 random = trialRandom(seed, index);
    return RandomPermutation(static_cast<std::uint32_t>(n) * static_cast<std::uint32_t>(n), random);
}

namespace {

template <typename Word>
int openUntilSpanning(OpenSweep<Word, false>& sweep, int n, const RandomPermutation& order) {
    sweep.reset();
    const auto cells = static_cast<std::uint32_t>(n) * static_cast<std::uint32_t>(n);
    std::uint32_t spanned = cells;  // a fully open grid spans
    sweepInOrder(sweep, order, cells, [&](std::uint32_t site, std::uint32_t opened) {
        if (sweep.open(site)) {
            spanned = opened;
            return false;
        }
        return true;
    });
    return static_cast<int>(spanned);
}

}  // namespace

// One of the two, by the size: 32-bit words where they can count the cells.
struct TrialRunner::Sweeps {
    std::optional<OpenSweep<std::uint32_t, false>> narrow;
    std::optional<OpenSweep<std::uint64_t, false>> wide;
};

TrialRunner::TrialRunner(int side) : n(side), sweeps(std::make_unique<Sweeps>()) {
    if (n <= OpenSweep<std::uint32_t>::maxSide()) {
        sweeps->narrow.emplace(n);
    } else {
        sweeps->wide.emplace(n);
    }
}

TrialRunner::~TrialRunner() = default;
TrialRunner::TrialRunner(TrialRunner&&) noexcept = default;
TrialRunner& TrialRunner::operator=(TrialRunner&&) noexcept = default;

int TrialRunner::run(SplitMix64& random) {
    const RandomPermutation order(static_cast<std::uint32_t>(n) * static_cast<std::uint32_t>(n),
                                  random);
    return sweeps->narrow ? openUntilSpanning(*sweeps->narrow, n, order)
                          : openUntilSpanning(*sweeps->wide, n, order);
}

int TrialRunner::run(std::uint64_t seed, std::uint64_t index) {
    SplitMix64 random = trialRandom(seed, index);
    return run(random);
}

int runTrial(int n, SplitMix64& random) {
    return TrialRunner(n).run(random);
}

std::uint64_t trialBytes(int n) {
    const auto cells = static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(n);
    // One word per cell in the sweep.
    const std::uint64_t word = n <= OpenSweep<std::uint32_t>::maxSide() ? 4 : 8;
    return cells * word + 4096;
}

std::vector<int> runTrials(const TrialSettings& settings, std::atomic<std::int64_t>* done,
                           const std::atomic<bool>* cancel) {
    std::vector<int> counts(static_cast<std::size_t>(settings.trials));
    forEachIndexWith(
        settings.trials, settings.threads, [&] { return TrialRunner(settings.n); },
        [&](TrialRunner& runner, std::int64_t i) {
            if (cancel != nullptr && *cancel) {
                throw TrialsCancelled();
            }
            counts[static_cast<std::size_t>(i)] =
                runner.run(settings.seed, settings.firstTrial + static_cast<std::uint64_t>(i));
            if (done != nullptr) {
                ++*done;
            }
        });
    return counts;
}
