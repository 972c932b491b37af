#pragma once

// The research study's engine, shared by the files that instantiate it one lattice each (a
// file a lattice, so that the sweeps compile in parallel): the binomial convolution walked in
// step with a sweep, one trial with its observables, and the trials of one sweep engine.

#include "base/Binomial.h"
#include "base/Parallel.h"
#include "core/Percolation.h"
#include "engine/Convolution.h"
#include "engine/Lattice.h"
#include "engine/RectangleSweep.h"
#include "engine/Running.h"
#include "engine/Study.h"
#include "engine/Sweep.h"
#include "engine/ThresholdTrials.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <type_traits>

namespace study_detail {

// Trials are summed a chunk at a time, each chunk in trial order and the chunks in chunk
// order, so that the floating-point sums do not depend on which thread ran what. At most this
// many chunks, so that their sums take little memory.
constexpr std::int64_t maxChunks = 4096;

using ::Convolution;

struct ChunkSums {
    std::vector<Running> largest, chi;
};

struct TrialCounts {
    int span = 0;
    int spanLR = 0;
    int wrapH = 0;
    int wrapV = 0;
    int wrapZ = 0;
};

template <typename Engine, typename = void>
struct SpansBothWays : std::false_type {};
template <typename Engine>
struct SpansBothWays<Engine, std::enable_if_t<Engine::directions>> : std::true_type {};

// One trial, on an engine reset. With observables it opens every element, adding each trial's
// convolved values to trialLargest and trialChi; otherwise it stops once what it records is
// known (on the rectangle's sweep, with `bothWays`, once it spans in both directions).
template <typename Engine>
TrialCounts runOne(Engine& engine, ShuffledOrder& order, std::int64_t sites, Convolution* conv,
                   std::vector<double>& trialLargest, std::vector<double>& trialChi,
                   const std::atomic<bool>* cancel, std::atomic<std::int64_t>* opening,
                   bool bothWays = false) {
    const auto area = static_cast<double>(sites);
    TrialCounts counts;
    if (conv != nullptr) {
        conv->start();
    }
    if constexpr (Engine::opens == Model::bond) {
        // Before any bond opens every site is a cluster of its own; with sites there is none.
        if (conv != nullptr) {
            const auto largest = static_cast<double>(engine.largest());
            const auto squares = static_cast<double>(engine.sumOfSquares());
            conv->add(0, largest / area, (squares - largest * largest) / area, trialLargest,
                      trialChi);
        }
    }
    int present = 0;  // elements opened that the lattice has
    const auto visit = [&](std::uint32_t element, std::uint32_t position) {
        const int opened = engine.open(static_cast<typename Engine::Element>(element));
        if constexpr (Engine::opens == Model::site) {
            present = static_cast<int>(position);  // every site is there
        } else if (opened == Engine::absent) {
            return true;
        } else {
            ++present;
        }
        if constexpr (Engine::periodic) {
            const auto first = [&](int flag, int& at) {
                if ((opened & flag) != 0 && at == 0) {
                    at = present;
                }
            };
            first(Engine::horizontal, counts.wrapH);
            first(Engine::vertical, counts.wrapV);
            first(Engine::depth, counts.wrapZ);
            const bool all =
                counts.wrapH != 0 && counts.wrapV != 0 && (Engine::dims == 2 || counts.wrapZ != 0);
            if (conv == nullptr && all) {
                return false;
            }
        } else if constexpr (SpansBothWays<Engine>::value) {
            if ((opened & Engine::topBottom) != 0 && counts.span == 0) {
                counts.span = present;
            }
            if ((opened & Engine::leftRight) != 0 && counts.spanLR == 0) {
                counts.spanLR = present;
            }
            if (conv == nullptr && counts.span != 0 && (!bothWays || counts.spanLR != 0)) {
                return false;
            }
        } else {
            if (opened == Engine::spans && counts.span == 0) {
                counts.span = present;
                if (conv == nullptr) {
                    return false;
                }
            }
        }
        // Most openings fall outside every point's window: their quotients are not computed.
        if (conv != nullptr && conv->covers(present)) {
            const auto largest = static_cast<double>(engine.largest());
            const auto squares = static_cast<double>(engine.sumOfSquares());
            conv->add(present, largest / area, (squares - largest * largest) / area, trialLargest,
                      trialChi);
        }
        return true;
    };
    const std::int64_t added = sweepInOrder(engine, order, visit, cancel, opening);
    if (opening != nullptr) {
        opening->fetch_sub(added, std::memory_order_relaxed);
    }
    if (cancel != nullptr && *cancel) {
        throw TrialsCancelled();
    }
    return counts;
}

// The chunks' sums merged in chunk order into the estimates at each point.
inline void combine(const std::vector<ChunkSums>& sums, const std::vector<double>& ps,
                    StudyResult& result) {
    const std::size_t points = ps.size();
    ChunkSums total{std::vector<Running>(points), std::vector<Running>(points)};
    for (const ChunkSums& chunk : sums) {
        for (std::size_t k = 0; k < points; ++k) {
            total.largest[k].merge(chunk.largest[k]);
            total.chi[k].merge(chunk.chi[k]);
        }
    }
    result.p.clear();
    result.largest.clear();
    result.chi.clear();
    for (std::size_t k = 0; k < points; ++k) {
        result.p.push_back(ps[k]);
        result.largest.push_back(total.largest[k].estimate());
        result.chi.push_back(total.chi[k].estimate());
    }
}

// The engine of a study's thread, its reset as it is made stopped once `cancel` is set.
template <typename Engine>
Engine makeEngine(const StudySettings& settings, const std::atomic<bool>* cancel) {
    if constexpr (SpansBothWays<Engine>::value) {
        return Engine(gridWidth(settings), settings.n, cancel);
    } else {
        return Engine(settings.n, cancel);
    }
}

template <typename Engine>
StudyResult study(const StudySettings& settings, std::atomic<std::int64_t>* done,
                  const std::atomic<bool>* cancel, std::atomic<std::int64_t>* opening) {
    const int n = settings.n;
    constexpr bool rectangle = SpansBothWays<Engine>::value;
    const int width = gridWidth(settings);
    const std::int64_t cells =
        rectangle ? rectangleElements(settings.lattice, settings.model, width, n)
                  : elementCount(settings.lattice, settings.model, settings.boundary, n);
    const std::int64_t sites =
        rectangle ? std::int64_t{width} * n : latticeSites(settings.lattice, n);
    const auto positions = static_cast<std::uint32_t>(
        rectangle ? rectangleOrderSize(settings.lattice, settings.model, width, n)
                  : orderSize(settings.lattice, settings.model, n));
    const TrialShape shape{settings.lattice, settings.model, settings.boundary, gridWidth(settings),
                           n};
    StudyResult result;
    const auto trials = static_cast<std::size_t>(settings.trials);
    result.spans.assign(trials, 0);
    if (settings.directions) {
        result.spansLR.assign(trials, 0);
    }
    const bool cubic = settings.lattice == LatticeKind::cubic;
    if (settings.boundary == Boundary::periodic) {
        result.wrapH.assign(trials, 0);
        result.wrapV.assign(trials, 0);
        if (cubic) {
            result.wrapZ.assign(trials, 0);
        }
    }
    std::optional<Convolution> convolution;
    const std::vector<double> ps =
        settings.observables ? studyPoints(settings) : std::vector<double>();
    if (settings.observables) {
        convolution.emplace(cells, ps, cancel);
    }
    const std::size_t points = convolution ? convolution->size() : 0;
    if (settings.keepTrialValues) {
        result.trialLargest.assign(trials * points, 0.0);
        result.trialChi.assign(trials * points, 0.0);
    }
    const std::int64_t chunkTrials = (settings.trials + maxChunks - 1) / maxChunks;
    const std::int64_t chunks = (settings.trials + chunkTrials - 1) / chunkTrials;
    std::vector<ChunkSums> sums(static_cast<std::size_t>(chunks));

    // Each thread keeps one engine, one order and its own copy of the convolution's walk. The
    // engine is made reset, so its first trial need not write its words again (on a huge grid
    // that is seconds), unless a stop cut that reset short.
    struct Worker {
        Engine engine;
        ShuffledOrder order;
        std::optional<Convolution> conv;
        bool fresh;
    };
    forEachIndexWith(
        chunks, settings.threads,
        [&] {
            // Braced: the engine is made, and its reset done or stopped, before `fresh` is read.
            return Worker{makeEngine<Engine>(settings, cancel), ShuffledOrder(positions),
                          convolution, cancel == nullptr || !*cancel};
        },
        [&](Worker& worker, std::int64_t chunk) {
            Engine& engine = worker.engine;
            std::optional<Convolution>& conv = worker.conv;
            ChunkSums& own = sums[static_cast<std::size_t>(chunk)];
            own = {std::vector<Running>(points), std::vector<Running>(points)};
            std::vector<double> trialLargest(points);
            std::vector<double> trialChi(points);
            const std::int64_t end = std::min(settings.trials, (chunk + 1) * chunkTrials);
            for (std::int64_t i = chunk * chunkTrials; i < end; ++i) {
                if (cancel != nullptr && *cancel) {
                    throw TrialsCancelled();
                }
                worker.order.restart(trialKey(
                    settings.seed, settings.firstTrial + static_cast<std::uint64_t>(i), shape));
                std::fill(trialLargest.begin(), trialLargest.end(), 0.0);
                std::fill(trialChi.begin(), trialChi.end(), 0.0);
                if (!worker.fresh) {
                    engine.reset(cancel);
                }
                worker.fresh = false;
                const TrialCounts counts =
                    runOne(engine, worker.order, sites, conv ? &*conv : nullptr, trialLargest,
                           trialChi, cancel, opening, settings.directions);
                const auto at = static_cast<std::size_t>(i);
                if (settings.boundary == Boundary::periodic) {
                    result.wrapH[at] = counts.wrapH;
                    result.wrapV[at] = counts.wrapV;
                    result.spans[at] = std::min(counts.wrapH, counts.wrapV);
                    if (cubic) {
                        result.wrapZ[at] = counts.wrapZ;
                        result.spans[at] = std::min(result.spans[at], counts.wrapZ);
                    }
                } else {
                    result.spans[at] = counts.span;
                    if (settings.directions) {
                        result.spansLR[at] = counts.spanLR;
                    }
                }
                for (std::size_t k = 0; k < points; ++k) {
                    own.largest[k].add(trialLargest[k]);
                    own.chi[k].add(trialChi[k]);
                }
                if (settings.keepTrialValues) {
                    std::copy(
                        trialLargest.begin(), trialLargest.end(),
                        result.trialLargest.begin() + static_cast<std::ptrdiff_t>(at * points));
                    std::copy(trialChi.begin(), trialChi.end(),
                              result.trialChi.begin() + static_cast<std::ptrdiff_t>(at * points));
                }
                if (done != nullptr) {
                    ++*done;
                }
            }
        });

    if (settings.observables) {
        combine(sums, ps, result);
    }
    return result;
}

// The study on lattice L: open or periodic, sites or bonds, as runStudy dispatches it; one
// instantiation a lattice (StudySquare.cpp, ...).
template <typename L>
StudyResult studyOn(const StudySettings& settings, std::atomic<std::int64_t>* done,
                    const std::atomic<bool>* cancel, std::atomic<std::int64_t>* sites) {
    return withModel(settings.model, [&](auto model) {
        constexpr Model M = decltype(model)::value;
        if (settings.boundary == Boundary::periodic) {
            return study<LatticeTorusSweep<L, M>>(settings, done, cancel, sites);
        }
        using Narrow = LatticeOpenSweep<L, M, std::uint32_t>;
        if (settings.n <= Narrow::maxSide()) {
            return study<Narrow>(settings, done, cancel, sites);
        }
        return study<LatticeOpenSweep<L, M, std::uint64_t>>(settings, done, cancel, sites);
    });
}

// The rectangle's study: square sites or bonds, or triangular sites, on open boundaries, W x H.
StudyResult studyOnRectangle(const StudySettings& settings, std::atomic<std::int64_t>* done,
                             const std::atomic<bool>* cancel, std::atomic<std::int64_t>* sites);

extern template StudyResult studyOn<SquareLattice>(const StudySettings&, std::atomic<std::int64_t>*,
                                                   const std::atomic<bool>*,
                                                   std::atomic<std::int64_t>*);
extern template StudyResult studyOn<TriangularLattice>(const StudySettings&,
                                                       std::atomic<std::int64_t>*,
                                                       const std::atomic<bool>*,
                                                       std::atomic<std::int64_t>*);
extern template StudyResult studyOn<HoneycombLattice>(const StudySettings&,
                                                      std::atomic<std::int64_t>*,
                                                      const std::atomic<bool>*,
                                                      std::atomic<std::int64_t>*);
extern template StudyResult studyOn<CubicLattice>(const StudySettings&, std::atomic<std::int64_t>*,
                                                  const std::atomic<bool>*,
                                                  std::atomic<std::int64_t>*);

}  // namespace study_detail
