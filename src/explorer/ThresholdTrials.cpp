#include "explorer/ThresholdTrials.h"

#include "explorer/Parallel.h"
#include "explorer/Sweep.h"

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
int openUntilSpanning(int n, const RandomPermutation& order) {
    OpenSweep<Word> sweep(n);
    const auto cells = static_cast<std::uint32_t>(n) * static_cast<std::uint32_t>(n);
    for (std::uint32_t opened = 0; opened < cells; ++opened) {
        if (sweep.open(order(opened))) {
            return static_cast<int>(opened + 1);
        }
    }
    return static_cast<int>(cells);  // unreachable: a fully open grid spans
}

}  // namespace

int runTrial(int n, SplitMix64& random) {
    const RandomPermutation order(static_cast<std::uint32_t>(n) * static_cast<std::uint32_t>(n),
                                  random);
    return n <= OpenSweep<std::uint32_t>::maxSide() ? openUntilSpanning<std::uint32_t>(n, order)
                                                   : openUntilSpanning<std::uint64_t>(n, order);
}

std::uint64_t trialBytes(int n) {
    const auto cells = static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(n);
    // One word per cell in the sweep.
    const std::uint64_t word = n <= OpenSweep<std::uint32_t>::maxSide() ? 4 : 8;
    return cells * word + 4096;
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
