/*
 * Adds up only the time spent in the sweeps, so the shuffles between them count towards neither
 * the limit nor the rate returned.
 */
#include "ReferenceSweep.h"

#include <chrono>

double referenceSitesPerSecond(std::uint32_t n, double seconds) {
    using Clock = std::chrono::steady_clock;
    ReferenceSweep sweep(n);
    SplitMix64 random(11);
    double sites = 0;
    double timed = 0;
    while (timed < seconds) {
        sweep.shuffle(random);
        const auto start = Clock::now();
        sites += sweep.run();
        timed += std::chrono::duration<double>(Clock::now() - start).count();
    }
    return sites / timed;
}
