#include "exact/ExactRun.h"

#include "base/Bytes.h"
#include "exact/LatticeCounts.h"
#include "exact/LatticeWrapping.h"
#include "exact/WrappingCounts.h"

#include <algorithm>
#include <thread>

std::optional<std::string> exactMemoryRefusal(int n, bool periodic, std::uint64_t available,
                                              bool asked) {
    return exactMemoryRefusal(LatticeKind::square, Model::site, n, periodic, available, asked);
}

std::optional<std::string> exactMemoryRefusal(LatticeKind lattice, Model model, int n,
                                              bool periodic, std::uint64_t available, bool asked) {
    const bool squareSites = lattice == LatticeKind::square && model == Model::site;
    const std::uint64_t estimate = !squareSites
                                       ? (periodic ? latticeWrappingBytesEstimate(lattice, model, n)
                                                   : latticeBytesEstimate(lattice, model, n))
                                   : periodic ? wrappingBytesEstimate(n)
                                              : exactBytesEstimate(n);
    if (estimate <= available) {
        return std::nullopt;
    }
    const std::string side = std::to_string(n);
    const std::string what =
        squareSites ? "" : std::string(" ") + latticeName(lattice) + " " + modelName(model);
    return "the " + side + " x " + side + what + (periodic ? " torus's" : "") +
           " transfer matrix needs about " +
           std::to_string((estimate + (std::uint64_t{1} << 30) - 1) >> 30) +
           " GiB of memory, and " +
           (asked ? "--memory allows " + std::to_string(available >> 30) + " GiB"
                  : stats::gibibytes(available) + " is available");
}

SpanningCounts exactCounts(LatticeKind lattice, Model model, int n, bool periodic,
                           std::uint64_t available, int threads, const std::atomic<bool>* cancel) {
    if (lattice != LatticeKind::square || model != Model::site) {
        // The frontiers and their hash come on top of the counts: a fifth is left them (on the
        // torus, whose keys are larger, a third).
        return periodic
                   ? latticeWrappingCounts(lattice, model, n, available - available / 3, cancel)
                   : latticeCounts(lattice, model, n, n, available - available / 5, cancel);
    }
    return exactCounts(n, periodic, available, threads, cancel);
}

SpanningCounts exactCounts(int n, bool periodic, std::uint64_t available, int threads,
                           const std::atomic<bool>* cancel) {
    // More threads than the hardware runs would only wait for each other at every site, each
    // with blocks of counts of its own: 4096 of them took 8 GiB and minutes for the 10 x 10 grid.
    const auto hardware = static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
    threads = threads <= 0 ? hardware : std::min(threads, hardware);
    // On the torus the frontiers and hashes of many threads come on top of the counts: a fifth
    // of the memory is left them.
    return periodic ? wrappingCounts(n, available - available / 5, threads, cancel)
                    : spanningCounts(n, available, threads, 0, cancel);
}
