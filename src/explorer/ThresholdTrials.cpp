#include "explorer/ThresholdTrials.h"

#include "core/Percolation.h"
#include "explorer/Parallel.h"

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

int runTrial(int n, SplitMix64& random) {
    Percolation grid(n, false, true);
    const int cells = n * n;
    // The opening order costs no memory per cell: large grids are limited by memory.
    const RandomPermutation order(static_cast<std::uint32_t>(cells), random);
    for (int opened = 0; opened < cells; ++opened) {
        const auto cell = static_cast<int>(order(static_cast<std::uint32_t>(opened)));
        grid.doOpen(cell / n, cell % n);
        if (grid.percolates()) {
            return opened + 1;
        }
    }
    return cells;  // unreachable: a fully open grid percolates
}

std::uint64_t trialBytes(int n) {
    const auto cells = static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(n);
    // Two int arrays in the union-find structure, the cell bits, and the rows' own bookkeeping.
    return cells * (4 + 4) + cells / 8 + static_cast<std::uint64_t>(n) * 48 + 4096;
}

std::vector<int> runTrials(const TrialSettings& settings, std::atomic<std::int64_t>* done) {
    std::vector<int> counts(static_cast<std::size_t>(settings.trials));
    forEachIndex(settings.trials, settings.threads, [&](std::int64_t i) {
        SplitMix64 random = trialRandom(settings.seed, static_cast<std::uint64_t>(i));
        counts[static_cast<std::size_t>(i)] = runTrial(settings.n, random);
        if (done != nullptr) {
            ++*done;
        }
    });
    return counts;
}
