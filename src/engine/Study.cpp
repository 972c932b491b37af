#include "engine/Study.h"

#include "base/Binomial.h"
#include "base/Parallel.h"
#include "core/Percolation.h"
#include "engine/Lattice.h"
#include "engine/RectangleSweep.h"
#include "engine/Running.h"
#include "engine/Sweep.h"
#include "engine/ThresholdTrials.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <type_traits>

namespace {

// Trials are summed a chunk at a time, each chunk in trial order and the chunks in chunk
// order, so that the floating-point sums do not depend on which thread ran what. At most this
// many chunks, so that their sums take little memory.
constexpr std::int64_t maxChunks = 4096;

// The binomial windows of the observables' points, walked in step with the sweep: at k open
// sites, add B(cells, k, p_i) Q(k) for every point i whose window holds k. The windows are
// walked in the order of their first k, whatever the order of the p asked.
class Convolution {
public:
    Convolution(std::int64_t cells, const std::vector<double>& ps,
                const std::atomic<bool>* cancel) {
        std::vector<BinomialWindow> made;
        for (const double p : ps) {
            if (cancel != nullptr && *cancel) {
                throw TrialsCancelled();
            }
            made.push_back(binomialWindow(cells, p));
        }
        slots.resize(made.size());
        for (std::size_t i = 0; i < slots.size(); ++i) {
            slots[i] = i;
        }
        std::stable_sort(slots.begin(), slots.end(), [&](std::size_t a, std::size_t b) {
            return made[a].first < made[b].first;
        });
        for (const std::size_t i : slots) {
            windows.push_back(std::move(made[i]));
        }
    }
    std::size_t size() const { return windows.size(); }

    void start() {
        low = 0;
        high = 0;
    }

    // Adds the weights at k times a and b to intoA[i] and intoB[i]; k must grow by one from
    // call to call.
    void add(std::int64_t k, double a, double b, std::vector<double>& intoA,
             std::vector<double>& intoB) {
        while (high < windows.size() && windows[high].first <= k) {
            ++high;
        }
        while (low < high && last(low) < k) {
            ++low;
        }
        for (std::size_t i = low; i < high; ++i) {
            const BinomialWindow& w = windows[i];
            const std::int64_t at = k - w.first;
            if (at < static_cast<std::int64_t>(w.weights.size())) {
                const double weight = w.weights[static_cast<std::size_t>(at)];
                intoA[slots[i]] += weight * a;
                intoB[slots[i]] += weight * b;
            }
        }
    }

private:
    std::vector<BinomialWindow> windows;
    std::vector<std::size_t> slots;  // the point of each window, as asked
    std::size_t low = 0;
    std::size_t high = 0;

    std::int64_t last(std::size_t i) const {
        return windows[i].first + static_cast<std::int64_t>(windows[i].weights.size()) - 1;
    }
};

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

// One trial. With observables it opens every element, adding each trial's convolved values to
// trialLargest and trialChi; otherwise it stops once what it records is known (on the
// rectangle's sweep, with `bothWays`, once it spans in both directions).
template <typename Engine>
TrialCounts runOne(Engine& engine, ShuffledOrder& order, std::int64_t sites, Convolution* conv,
                   std::vector<double>& trialLargest, std::vector<double>& trialChi,
                   const std::atomic<bool>* cancel, std::atomic<std::int64_t>* opening,
                   bool bothWays = false) {
    engine.reset();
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
        if (conv != nullptr) {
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
void combine(const std::vector<ChunkSums>& sums, const std::vector<double>& ps,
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

template <typename Engine>
Engine makeEngine(const StudySettings& settings) {
    if constexpr (SpansBothWays<Engine>::value) {
        return Engine(gridWidth(settings), settings.n);
    } else {
        return Engine(settings.n);
    }
}

template <typename Engine>
StudyResult study(const StudySettings& settings, std::atomic<std::int64_t>* done,
                  const std::atomic<bool>* cancel, std::atomic<std::int64_t>* opening) {
    const int n = settings.n;
    constexpr bool rectangle = SpansBothWays<Engine>::value;
    const std::int64_t cells =
        rectangle ? std::int64_t{gridWidth(settings)} * n
                  : elementCount(settings.lattice, settings.model, settings.boundary, n);
    const std::int64_t sites = rectangle ? cells : latticeSites(settings.lattice, n);
    const auto positions = static_cast<std::uint32_t>(
        rectangle ? cells : orderSize(settings.lattice, settings.model, n));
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

    // Each thread keeps one engine, one order and its own copy of the convolution's walk.
    struct Worker {
        Engine engine;
        ShuffledOrder order;
        std::optional<Convolution> conv;
    };
    forEachIndexWith(
        chunks, settings.threads,
        [&] {
            return Worker{makeEngine<Engine>(settings), ShuffledOrder(positions), convolution};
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
                worker.order.restart(
                    trialKey(settings.seed, settings.firstTrial + static_cast<std::uint64_t>(i)));
                std::fill(trialLargest.begin(), trialLargest.end(), 0.0);
                std::fill(trialChi.begin(), trialChi.end(), 0.0);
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

}  // namespace

StudyResult runStudy(const StudySettings& settings, std::atomic<std::int64_t>* done,
                     const std::atomic<bool>* cancel, std::atomic<std::int64_t>* sites) {
    requireRun("runStudy", settings.trials, settings.threads);
    if (settings.at.empty()) {
        require(settings.points >= 2, "runStudy", "the points", "2 or more", settings.points);
    }
    requireProbabilities("runStudy", settings.at);
    if (onRectangle(settings)) {
        // Square sites on open boundaries, each side as a square's.
        require(settings.width >= 0 && settings.width <= Percolation::maxDim, "runStudy",
                "the width", "from 0 to " + std::to_string(Percolation::maxDim), settings.width);
        require(settings.n >= 1 && settings.n <= Percolation::maxDim, "runStudy", "the height",
                "from 1 to " + std::to_string(Percolation::maxDim), settings.n);
        if (settings.lattice != LatticeKind::square || settings.model != Model::site ||
            settings.boundary != Boundary::open) {
            throw std::invalid_argument(
                "runStudy: a width or directions take square sites on open boundaries");
        }
        if (RectangleSweep<std::uint32_t>::holds(std::int64_t{gridWidth(settings)} * settings.n)) {
            return study<RectangleSweep<std::uint32_t>>(settings, done, cancel, sites);
        }
        return study<RectangleSweep<std::uint64_t>>(settings, done, cancel, sites);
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
        using L = decltype(lattice);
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

std::uint64_t rectangleTrialBytes(int width, int height) {
    const std::int64_t cells = std::int64_t{width} * height;
    // The sweep's word a site and the order's 4 bytes.
    const std::uint64_t word = RectangleSweep<std::uint32_t>::holds(cells) ? 4 : 8;
    return static_cast<std::uint64_t>(cells) * (word + 4) + 4096;
}

std::uint64_t studyTrialBytes(int n, Boundary boundary, LatticeKind lattice, Model model) {
    if (boundary == Boundary::periodic) {
        // A parent and a displacement per axis a site, and the order's 4 bytes a position.
        const auto sites = static_cast<std::uint64_t>(latticeSites(lattice, n));
        const std::uint64_t node = lattice == LatticeKind::cubic ? 16 : 12;
        return sites * node + static_cast<std::uint64_t>(orderSize(lattice, model, n)) * 4 + 4096;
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
