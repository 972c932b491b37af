#include "engine/CostGrowth.h"

#include "base/Parallel.h"
#include "core/Percolation.h"
#include "engine/ThresholdTrials.h"

#include <chrono>
#include <cmath>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

CostTrial runCostTrial(int n, bool compression, std::uint64_t seed, std::uint64_t index,
                       double budgetSeconds) {
    const auto start = Clock::now();
    ShuffledOrder order = trialOrder(n, seed, index);
    Percolation grid(n, false, compression);
    const int cells = n * n;
    CostTrial trial;
    for (int opened = 0; opened < cells; ++opened) {
        const auto cell = static_cast<int>(order.next());
        grid.doOpen(cell / n, cell % n);
        if (grid.percolates()) {
            break;
        }
        // The clock is read now and then: a trial without compression can take very long.
        if ((opened & 1023) == 1023 && secondsSince(start) > budgetSeconds) {
            trial.overBudget = true;
            break;
        }
    }
    trial.compares = grid.uf.compareCount;
    trial.opened = grid.openCount;
    trial.longestPath = grid.uf.longestPathUF();
    trial.seconds = secondsSince(start);
    trial.overBudget = trial.overBudget || trial.seconds > budgetSeconds;
    return trial;
}

std::vector<int> costSizes(int maxN) {
    std::vector<int> sizes;
    for (int n = 8; n <= maxN && n <= Percolation::maxDim; n *= 2) {
        sizes.push_back(n);
    }
    return sizes;
}

std::vector<CostSeries> runCostGrowth(const CostSettings& settings,
                                      std::atomic<std::int64_t>* done) {
    std::vector<CostSeries> all;
    for (const bool compression : {false, true}) {
        CostSeries series;
        series.compression = compression;
        for (const int n : costSizes(settings.maxN)) {
            std::vector<CostTrial> trials(static_cast<std::size_t>(settings.trials));
            std::atomic<bool> over{false};
            forEachIndex(settings.trials, settings.threads, [&](std::int64_t i) {
                // Once one trial has run over, the rest of this size are not worth running.
                if (!over) {
                    CostTrial& t = trials[static_cast<std::size_t>(i)];
                    t = runCostTrial(n, compression, settings.seed, static_cast<std::uint64_t>(i),
                                     settings.budgetSeconds);
                    over = over || t.overBudget;
                }
                if (done != nullptr) {
                    ++*done;
                }
            });
            if (over) {
                series.stoppedAt = n;
                break;
            }
            CostSize size;
            size.n = n;
            for (const CostTrial& t : trials) {
                size.costPerCell += static_cast<double>(t.compares) / t.opened;
                size.longestPath += t.longestPath;
                size.secondsPerTrial += t.seconds;
            }
            const auto count = static_cast<double>(trials.size());
            size.costPerCell /= count;
            size.longestPath /= count;
            size.secondsPerTrial /= count;
            series.sizes.push_back(size);
        }
        all.push_back(series);
    }
    return all;
}

std::optional<double> fittedExponent(const std::vector<CostSize>& sizes) {
    if (sizes.size() < 2) {
        return std::nullopt;
    }
    double sx = 0;
    double sy = 0;
    double sxx = 0;
    double sxy = 0;
    for (const CostSize& s : sizes) {
        const double x = std::log(static_cast<double>(s.n) * s.n);
        if (s.costPerCell <= 0) {
            return std::nullopt;
        }
        const double y = std::log(s.costPerCell);
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    const auto k = static_cast<double>(sizes.size());
    return (k * sxy - sx * sy) / (k * sxx - sx * sx);
}
