#include "engine/ClusterSample.h"

#include "base/Binomial.h"
#include "base/Parallel.h"
#include "base/Random.h"
#include "engine/Lattice.h"
#include "engine/Running.h"
#include "engine/ThresholdTrials.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>
#include <stdexcept>
#include <string>

namespace {

// At most this many chunks of trials, summed in trial order and merged in chunk order (as the
// study's observables are), so that the figures do not depend on the threads.
constexpr std::int64_t maxChunks = 4096;
constexpr std::size_t maxBins = 33;  // s < 2^33 covers every grid

std::size_t binOf(std::int64_t s) {
    std::size_t b = 0;
    while ((std::int64_t{2} << b) <= s) {
        ++b;
    }
    return b;
}

// Union-find over the sites (path halving, union by size), each root holding its cluster's
// size and the sums of its sites' coordinates and squared distances from the origin, from which
// its radius of gyration follows. Both labellings below keep one.
class ClusterForest {
public:
    explicit ClusterForest(std::size_t sites)
        : parent_(sites), size_(sites), sx_(sites), sy_(sites), sq_(sites) {}

    std::size_t sites() const { return parent_.size(); }

    void clear() { std::fill(parent_.begin(), parent_.end(), -1); }

    // `site`, open, a cluster of its own at (x, y).
    void place(std::uint32_t site, double x, double y) {
        parent_[site] = static_cast<std::int32_t>(site);
        size_[site] = 1;
        sx_[site] = x;
        sy_[site] = y;
        sq_[site] = x * x + y * y;
    }

    // Joins the clusters of a and b, unless b is closed.
    void join(std::uint32_t a, std::uint32_t b) {
        if (parent_[b] < 0) {
            return;
        }
        auto ra = static_cast<std::size_t>(root(static_cast<std::int32_t>(a)));
        auto rb = static_cast<std::size_t>(root(static_cast<std::int32_t>(b)));
        if (ra == rb) {
            return;
        }
        if (size_[ra] < size_[rb]) {
            std::swap(ra, rb);
        }
        parent_[rb] = static_cast<std::int32_t>(ra);
        size_[ra] += size_[rb];
        sx_[ra] += sx_[rb];
        sy_[ra] += sy_[rb];
        sq_[ra] += sq_[rb];
    }

    // Calls visit(size, radius of gyration) for every cluster.
    template <typename Visit>
    void forEachCluster(Visit visit) const {
        for (std::size_t i = 0; i < parent_.size(); ++i) {
            if (parent_[i] == static_cast<std::int32_t>(i)) {
                const double s = static_cast<double>(size_[i]);
                const double mx = sx_[i] / s;
                const double my = sy_[i] / s;
                visit(size_[i], std::sqrt(std::max(0.0, sq_[i] / s - mx * mx - my * my)));
            }
        }
    }

private:
    std::vector<std::int32_t> parent_;  // -1: closed
    std::vector<std::int64_t> size_;
    std::vector<double> sx_, sy_, sq_;

    std::int32_t root(std::int32_t i) {
        while (parent_[static_cast<std::size_t>(i)] != i) {
            auto& p = parent_[static_cast<std::size_t>(i)];
            p = parent_[static_cast<std::size_t>(p)];
            i = p;
        }
        return i;
    }
};

// The square lattice's sites, opened one at a time in the trial's order.
class Labelling {
public:
    Labelling(int n, bool periodic)
        : n_(n), periodic_(periodic), forest_(static_cast<std::size_t>(n) * n) {}

    void reset() { forest_.clear(); }

    // Opens the next site of the order.
    void openNext(ShuffledOrder& order) { open(order.next()); }

    void open(std::uint32_t site) {
        const auto i = static_cast<std::int32_t>(site);
        const std::uint32_t row = site / static_cast<std::uint32_t>(n_);  // a whole row
        forest_.place(site, static_cast<double>(site % static_cast<std::uint32_t>(n_)),
                      static_cast<double>(row));
        const int col = static_cast<int>(site % static_cast<std::uint32_t>(n_));
        const auto cells = static_cast<std::int32_t>(forest_.sites());
        const auto join = [&](std::int32_t other) {
            forest_.join(site, static_cast<std::uint32_t>(other));
        };
        if (col > 0 || periodic_) {
            join(col > 0 ? i - 1 : i + n_ - 1);
        }
        if (col + 1 < n_ || periodic_) {
            join(col + 1 < n_ ? i + 1 : i - n_ + 1);
        }
        if (i >= n_ || periodic_) {
            join(i >= n_ ? i - n_ : i + cells - n_);
        }
        if (i + n_ < cells || periodic_) {
            join(i + n_ < cells ? i + n_ : i + n_ - cells);
        }
    }

    template <typename Visit>
    void forEachCluster(Visit visit) const {
        forest_.forEachCluster(visit);
    }

private:
    int n_;
    bool periodic_;
    ClusterForest forest_;
};

// The same for any two-dimensional lattice and model the sweeps describe (Lattice.h): under
// sites an opened site joins its open neighbours, under bonds every site is there from reset()
// on and an opened bond joins its two ends. Positions are the lattice's own: the triangular
// lattice's (r, c) sits at (c - r/2, r sqrt(3)/2), so that each of its bonds is one spacing long.
template <typename Lattice>
class LatticeLabelling {
public:
    using Grid = Geometry<Lattice, std::uint32_t>;

    LatticeLabelling(int n, bool periodic, Model model)
        : grid_(n), periodic_(periodic), model_(model), forest_(grid_.siteCount()) {}

    void reset() {
        forest_.clear();
        if (model_ == Model::bond) {
            for (std::uint32_t s = 0; s < grid_.siteCount(); ++s) {
                place(s);
            }
        }
    }

    // Opens the next element of the order that the lattice has: a site, or a bond (passing
    // over the bonds an open grid or the brick wall lacks).
    void openNext(ShuffledOrder& order) {
        if (model_ == Model::site) {
            const std::uint32_t site = order.next();
            place(site);
            if (periodic_) {
                grid_.forEachNeighbourOnTorus(
                    site, [&](std::uint32_t other, int /*sign*/, Step /*step*/) {
                        forest_.join(site, other);
                    });
            } else {
                grid_.forEachNeighbour(site, grid_.coords(site),
                                       [&](std::uint32_t other) { forest_.join(site, other); });
            }
            return;
        }
        for (;;) {
            const std::uint32_t position = order.next();
            const std::uint32_t site = position / static_cast<std::uint32_t>(Grid::directions);
            const int d = static_cast<int>(position - site * Grid::directions);
            const std::uint32_t to =
                periodic_ ? grid_.bondOnTorus(site, d) : grid_.bondInside(site, d);
            if (to != Grid::none) {
                forest_.join(site, to);
                return;
            }
        }
    }

    template <typename Visit>
    void forEachCluster(Visit visit) const {
        forest_.forEachCluster(visit);
    }

private:
    Grid grid_;
    bool periodic_;
    Model model_;
    ClusterForest forest_;

    void place(std::uint32_t site) {
        const typename Grid::Coords c = grid_.coords(site);
        double x = static_cast<double>(c.x);
        double y = static_cast<double>(c.y);
        if constexpr (Lattice::kind == LatticeKind::triangular) {
            x -= y / 2;
            y *= std::sqrt(3.0) / 2;
        }
        forest_.place(site, x, y);
    }
};

// One point's sums over a chunk's trials.
struct PointSums {
    std::vector<Running> perSite = std::vector<Running>(maxBins);
    std::vector<Running> radius = std::vector<Running>(maxBins);
    Running mass;
    Running largestRadius;
    std::size_t bins = 0;  // bins reached

    void merge(const PointSums& other) {
        for (std::size_t b = 0; b < maxBins; ++b) {
            perSite[b].merge(other.perSite[b]);
            radius[b].merge(other.radius[b]);
        }
        mass.merge(other.mass);
        largestRadius.merge(other.largestRadius);
        bins = std::max(bins, other.bins);
    }
};

}  // namespace

std::int64_t snapshotOpenSites(std::uint64_t key, std::size_t i, std::int64_t cells, double p) {
    // A stream apart from the order's: the trial's key with a constant of its own, then the
    // point's position.
    SplitMix64 mix(key ^ 0x6a09e667f3bcc909ULL);
    std::uint64_t word = mix.next();
    for (std::size_t k = 0; k < i; ++k) {
        word = mix.next();
    }
    const double u = static_cast<double>(word >> 11) * 0x1.0p-53;
    const BinomialWindow window = binomialWindow(cells, p);
    double below = 0;
    for (std::size_t k = 0; k < window.weights.size(); ++k) {
        below += window.weights[k];
        if (u < below) {
            return window.first + static_cast<std::int64_t>(k);
        }
    }
    return window.first + static_cast<std::int64_t>(window.weights.size()) - 1;
}

namespace {

// The snapshots of settings' trials, each labelled by a Labelling that `make` gives a thread.
template <typename Make>
std::vector<ClusterSnapshot> snapshots(const ClusterSettings& settings, Make make,
                                       const std::atomic<bool>* cancel) {
    const int n = settings.n;
    // Clusters are of sites, n_s per site; the snapshot opens Binomial(elements, p) of the
    // lattice's elements, its sites or its bonds.
    const std::int64_t cells = latticeSites(settings.lattice, n);
    const std::int64_t elements =
        elementCount(settings.lattice, settings.model, settings.boundary, n);
    const std::size_t points = settings.ps.size();
    const bool periodic = settings.boundary == Boundary::periodic;
    const TrialShape shape = latticeShape(n, settings.lattice, settings.model, settings.boundary);
    const auto positions =
        static_cast<std::uint32_t>(orderSize(settings.lattice, settings.model, n));
    const std::int64_t chunkTrials = (settings.trials + maxChunks - 1) / maxChunks;
    const std::int64_t chunks = (settings.trials + chunkTrials - 1) / chunkTrials;
    std::vector<std::vector<PointSums>> sums(static_cast<std::size_t>(chunks));

    using Labels = decltype(make());
    struct Worker {
        Labels labels;
        ShuffledOrder order;
    };
    forEachIndexWith(
        chunks, settings.threads,
        [&] {
            return Worker{make(), ShuffledOrder(positions)};
        },
        [&](Worker& worker, std::int64_t chunk) {
            std::vector<PointSums>& own = sums[static_cast<std::size_t>(chunk)];
            own.assign(points, PointSums());
            const std::int64_t end = std::min(settings.trials, (chunk + 1) * chunkTrials);
            for (std::int64_t t = chunk * chunkTrials; t < end; ++t) {
                if (cancel != nullptr && *cancel) {
                    throw TrialsCancelled();
                }
                const std::uint64_t index = settings.firstTrial + static_cast<std::uint64_t>(t);
                const std::uint64_t key = trialKey(settings.seed, index, shape);
                // The points in the order of their open elements, so one sweep serves them all.
                std::vector<std::int64_t> open(points);
                for (std::size_t i = 0; i < points; ++i) {
                    open[i] = snapshotOpenSites(key, i, elements, settings.ps[i]);
                }
                std::vector<std::size_t> byOpen(points);
                std::iota(byOpen.begin(), byOpen.end(), 0);
                std::stable_sort(byOpen.begin(), byOpen.end(),
                                 [&](std::size_t a, std::size_t b) { return open[a] < open[b]; });
                worker.order.restart(key);
                worker.labels.reset();
                std::int64_t opened = 0;
                for (const std::size_t i : byOpen) {
                    for (; opened < open[i]; ++opened) {
                        worker.labels.openNext(worker.order);
                    }
                    std::vector<std::int64_t> counts(maxBins, 0);
                    std::int64_t largest = 0;
                    double largestRadius = 0;
                    PointSums& at = own[i];
                    worker.labels.forEachCluster([&](std::int64_t s, double unwrapped) {
                        const double radius = periodic ? 0.0 : unwrapped;
                        const std::size_t b = binOf(s);
                        ++counts[b];
                        at.radius[b].add(radius);
                        if (s > largest) {
                            largest = s;
                            largestRadius = radius;
                        }
                    });
                    for (std::size_t b = 0; b < maxBins; ++b) {
                        const double width = static_cast<double>(std::int64_t{1} << b);
                        at.perSite[b].add(static_cast<double>(counts[b]) /
                                          static_cast<double>(cells) / width);
                        if (counts[b] > 0) {
                            at.bins = std::max(at.bins, b + 1);
                        }
                    }
                    at.mass.add(static_cast<double>(largest));
                    at.largestRadius.add(largestRadius);
                }
            }
        });

    std::vector<PointSums> total(points);
    for (const std::vector<PointSums>& chunk : sums) {
        for (std::size_t i = 0; i < points; ++i) {
            total[i].merge(chunk[i]);
        }
    }
    std::vector<ClusterSnapshot> result;
    for (std::size_t i = 0; i < points; ++i) {
        ClusterSnapshot snapshot;
        snapshot.p = settings.ps[i];
        for (std::size_t b = 0; b < total[i].bins; ++b) {
            SizeBin bin;
            bin.from = std::int64_t{1} << b;
            bin.to = std::min(cells, (std::int64_t{2} << b) - 1);
            bin.perSite = total[i].perSite[b].estimate();
            bin.radius = total[i].radius[b].estimate();
            bin.clusters = total[i].radius[b].count;
            snapshot.bins.push_back(bin);
        }
        snapshot.largestMass = total[i].mass.estimate();
        snapshot.largestRadius = total[i].largestRadius.estimate();
        snapshot.radii = !periodic;
        result.push_back(snapshot);
    }
    return result;
}

}  // namespace

bool clustersSampled(LatticeKind lattice, Model model) {
    return lattice == LatticeKind::square ||
           (lattice == LatticeKind::triangular && model == Model::site);
}

std::vector<ClusterSnapshot> sampleClusters(const ClusterSettings& settings,
                                            const std::atomic<bool>* cancel) {
    if (!clustersSampled(settings.lattice, settings.model)) {
        throw std::invalid_argument(
            std::string("sampleClusters: the lattice and model must be square sites or bonds, or "
                        "triangular sites, not ") +
            latticeName(settings.lattice) + " " + modelName(settings.model));
    }
    requireTrialSide("sampleClusters", settings.n, settings.lattice, settings.model,
                     settings.boundary);
    requireRun("sampleClusters", settings.trials, settings.threads);
    requireProbabilities("sampleClusters", settings.ps);
    const int n = settings.n;
    const bool periodic = settings.boundary == Boundary::periodic;
    if (settings.model == Model::site && settings.lattice == LatticeKind::square) {
        return snapshots(
            settings, [&] { return Labelling(n, periodic); }, cancel);
    }
    if (settings.lattice == LatticeKind::triangular) {
        return snapshots(
            settings,
            [&] { return LatticeLabelling<TriangularLattice>(n, periodic, settings.model); },
            cancel);
    }
    return snapshots(
        settings, [&] { return LatticeLabelling<SquareLattice>(n, periodic, settings.model); },
        cancel);
}

std::uint64_t clusterSumsBytes(std::int64_t trials, std::size_t points) {
    const std::int64_t chunkTrials = (trials + maxChunks - 1) / maxChunks;
    const auto chunks = static_cast<std::uint64_t>((trials + chunkTrials - 1) / chunkTrials);
    return chunks * points * (sizeof(PointSums) + 2 * maxBins * sizeof(Running));
}

std::uint64_t clusterTrialBytes(int n, LatticeKind lattice, Model model) {
    const auto cells = static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(n);
    // A parent, a size and three sums a site, and the order of the sites or bonds.
    return cells * (4 + 8 + 24) +
           ShuffledOrder::bytes(static_cast<std::uint64_t>(orderSize(lattice, model, n))) + 4096;
}
