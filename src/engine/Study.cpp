#include "engine/Study.h"

#include "engine/StudyEngine.h"

using study_detail::ChunkSums;
using study_detail::combine;
using study_detail::maxChunks;

StudyResult runStudy(const StudySettings& settings, std::atomic<std::int64_t>* done,
                     const std::atomic<bool>* cancel, std::atomic<std::int64_t>* sites) {
    requireRun("runStudy", settings.trials, settings.threads);
    if (settings.at.empty()) {
        require(settings.points >= 2, "runStudy", "the points", "2 or more", settings.points);
    }
    requireProbabilities("runStudy", settings.at);
    if (onRectangle(settings)) {
        // Square sites or bonds, or triangular sites, on open boundaries, each side as a
        // square's (bonds from 2), and the order's positions within 32 bits.
        if (!onRectangleLattice(settings.lattice, settings.model) ||
            settings.boundary != Boundary::open) {
            throw std::invalid_argument(
                "runStudy: a width or directions take square sites or "
                "bonds, or triangular sites, on open boundaries");
        }
        const int least = rectangleLeastSide(settings.model);
        require(settings.width == 0 ||
                    (settings.width >= least && settings.width <= Percolation::maxDim),
                "runStudy", "the width",
                "0 or from " + std::to_string(least) + " to " + std::to_string(Percolation::maxDim),
                settings.width);
        require(settings.n >= least && settings.n <= Percolation::maxDim, "runStudy", "the height",
                "from " + std::to_string(least) + " to " + std::to_string(Percolation::maxDim),
                settings.n);
        const std::int64_t most = rectangleMostSites(settings.lattice, settings.model);
        require(std::int64_t{gridWidth(settings)} * settings.n <= most, "runStudy",
                "the grid's sites", "at most " + std::to_string(most),
                std::int64_t{gridWidth(settings)} * settings.n);
        return study_detail::studyOnRectangle(settings, done, cancel, sites);
    }
    requireTrialSide("runStudy", settings.n, settings.lattice, settings.model, settings.boundary);
    if (settings.boundary == Boundary::open && !settings.observables) {
        // The threshold alone: the explorer's trial loop, without the observables' upkeep.
        StudyResult result;
        result.spans = runTrials({settings.n, settings.trials, settings.seed, settings.threads,
                                  settings.firstTrial, settings.lattice, settings.model},
                                 done, cancel, sites);
        return result;
    }
    return withLattice(settings.lattice, [&](auto lattice) {
        return study_detail::studyOn<decltype(lattice)>(settings, done, cancel, sites);
    });
}

std::vector<double> studyPoints(const StudySettings& settings) {
    return settings.at.empty() ? evenGrid(settings.points) : settings.at;
}

void observablesFromTrials(StudyResult& result, std::int64_t trials, int points) {
    observablesFromTrials(result, trials, evenGrid(points));
}

void observablesFromTrials(StudyResult& result, std::int64_t trials,
                           const std::vector<double>& ps) {
    const std::size_t k = ps.size();
    const std::int64_t chunkTrials = (trials + maxChunks - 1) / maxChunks;
    const std::int64_t chunks = (trials + chunkTrials - 1) / chunkTrials;
    std::vector<ChunkSums> sums(static_cast<std::size_t>(chunks));
    for (std::int64_t c = 0; c < chunks; ++c) {
        ChunkSums& own = sums[static_cast<std::size_t>(c)];
        own = {std::vector<Running>(k), std::vector<Running>(k)};
        for (std::int64_t t = c * chunkTrials; t < std::min(trials, (c + 1) * chunkTrials); ++t) {
            for (std::size_t i = 0; i < k; ++i) {
                own.largest[i].add(result.trialLargest[static_cast<std::size_t>(t) * k + i]);
                own.chi[i].add(result.trialChi[static_cast<std::size_t>(t) * k + i]);
            }
        }
    }
    combine(sums, ps, result);
}

std::uint64_t rectangleTrialBytes(int width, int height, LatticeKind lattice, Model model) {
    const std::int64_t cells = std::int64_t{width} * height;
    // The sweep's word a site and the order.
    const std::uint64_t word = RectangleSweep<std::uint32_t>::holds(cells) ? 4 : 8;
    return static_cast<std::uint64_t>(cells) * word +
           ShuffledOrder::bytes(
               static_cast<std::uint64_t>(rectangleOrderSize(lattice, model, width, height))) +
           4096;
}

std::uint64_t studyTrialBytes(int n, Boundary boundary, LatticeKind lattice, Model model) {
    if (boundary == Boundary::periodic) {
        // A parent and a displacement per axis a site, and the order.
        const auto sites = static_cast<std::uint64_t>(latticeSites(lattice, n));
        const std::uint64_t node = lattice == LatticeKind::cubic ? 16 : 12;
        return sites * node +
               ShuffledOrder::bytes(static_cast<std::uint64_t>(orderSize(lattice, model, n))) +
               4096;
    }
    return trialBytes(n, lattice, model);
}

std::uint64_t observablesBytes(int n, int points, LatticeKind lattice, Model model) {
    return observablesBytes(n, evenGrid(points), lattice, model);
}

std::uint64_t observablesBytes(int n, const std::vector<double>& ps, LatticeKind lattice,
                               Model model) {
    return observablesBytesOfCells(elementCount(lattice, model, Boundary::periodic, n), ps);
}

std::uint64_t observablesBytesOfCells(std::int64_t cells, const std::vector<double>& ps) {
    const auto elements = static_cast<double>(cells);
    // A weight below 1e-18 of the mode's is left out: beyond 9.1 standard deviations for the
    // normal curve; the margin covers the skewed tails of small p.
    constexpr double halfWidth = 10.0;
    double bytes = 0;
    for (const double p : ps) {
        const double sigma = std::sqrt(elements * p * (1 - p));
        const double weights = std::min(elements + 1, 2 * halfWidth * sigma + 24);
        bytes += weights * sizeof(double) + sizeof(BinomialWindow);
    }
    return static_cast<std::uint64_t>(bytes);
}

void appendTrials(StudyResult& into, const StudyResult& part) {
    for (auto list : {&StudyResult::spans, &StudyResult::wrapH, &StudyResult::wrapV,
                      &StudyResult::wrapZ, &StudyResult::spansLR}) {
        (into.*list).insert((into.*list).end(), (part.*list).begin(), (part.*list).end());
    }
    for (auto list : {&StudyResult::trialLargest, &StudyResult::trialChi}) {
        (into.*list).insert((into.*list).end(), (part.*list).begin(), (part.*list).end());
    }
}
