#include "graph/GraphStudy.h"

#include "base/Parallel.h"
#include "base/Random.h"
#include "engine/Convolution.h"
#include "engine/Running.h"
#include "engine/ShuffledOrder.h"
#include "engine/ThresholdTrials.h"
#include "graph/GraphSweep.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>
#include <stdexcept>

namespace {

using limits::GraphOrder;

constexpr std::int64_t maxChunks = 4096;
// The chunks' sums are kept until the run ends, so that they add in chunk order whatever the
// threads: at most this many bytes of them, and never fewer than 16 chunks.
constexpr std::uint64_t chunkSumsBudget = std::uint64_t{512} << 20;
constexpr std::size_t observables = 4;  // S, the second, χ, the clusters

// The chunks a run's trials go in: as many as the trials up to 4096, fewer where many points
// would make their sums large. A function of the trials and the points, not of the threads.
std::int64_t chunksFor(std::int64_t trials, std::size_t points) {
    const std::uint64_t perChunk = (points + 1) * observables * sizeof(Running);
    const auto fit = static_cast<std::int64_t>(
        std::max<std::uint64_t>(16, chunkSumsBudget / std::max<std::uint64_t>(perChunk, 1)));
    return std::min({trials, maxChunks, fit});
}

std::uint64_t mix64(std::uint64_t x) {
    return SplitMix64(x).next();
}

std::int64_t elementsOf(const Graph& graph, Model model) {
    return model == Model::site ? std::int64_t{graph.nodes}
                                : static_cast<std::int64_t>(graph.edges());
}

// A targeted trial's scores: the degree (an edge's, the edges beside it: d(u) + d(v) - 2) or
// the scores given.
std::vector<double> staticScores(const Graph& graph, const GraphSettings& s) {
    if (s.order == GraphOrder::scores) {
        return s.scores;
    }
    const std::vector<std::uint32_t> degree = graph.degrees();
    if (s.model == Model::site) {
        return std::vector<double>(degree.begin(), degree.end());
    }
    std::vector<double> score(graph.edges());
    for (std::size_t e = 0; e < score.size(); ++e) {
        score[e] = double(degree[graph.from(e)]) + double(degree[graph.to(e)]) - 2;
    }
    return score;
}

// Removal by the highest score first, ties in a random order of the trial's key: the opening
// order is its reverse, the lowest first.
std::vector<std::uint32_t> byScore(const std::vector<double>& score, std::uint64_t key) {
    std::vector<std::uint64_t> tie(score.size());
    SplitMix64 random(key);
    for (std::uint64_t& t : tie) {
        t = random.next();
    }
    std::vector<std::uint32_t> order(score.size());
    std::iota(order.begin(), order.end(), 0U);
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return score[a] != score[b] ? score[a] < score[b] : tie[a] < tie[b];
    });
    return order;
}

// Removal of the node of the highest degree among those left, the degrees updated as nodes
// go, ties at random (a bucket a degree); the opening order is its reverse.
std::vector<std::uint32_t> adaptiveDegree(const Graph& graph, std::uint64_t key,
                                          const std::atomic<bool>* cancel) {
    const std::uint32_t n = graph.nodes;
    std::vector<std::uint32_t> degree = graph.degrees();
    const std::uint32_t top = n == 0 ? 0 : *std::max_element(degree.begin(), degree.end());
    std::vector<std::vector<std::uint32_t>> bucket(std::size_t{top} + 1);
    std::vector<std::uint32_t> position(n);
    for (std::uint32_t v = 0; v < n; ++v) {
        position[v] = static_cast<std::uint32_t>(bucket[degree[v]].size());
        bucket[degree[v]].push_back(v);
    }
    const auto take = [&](std::uint32_t v) {
        std::vector<std::uint32_t>& b = bucket[degree[v]];
        const std::uint32_t last = b.back();
        b[position[v]] = last;
        position[last] = position[v];
        b.pop_back();
    };
    std::vector<bool> gone(n, false);
    std::vector<std::uint32_t> removal;
    removal.reserve(n);
    Xoshiro256 random(key);
    std::size_t highest = top;
    for (std::uint32_t step = 0; step < n; ++step) {
        if (step % 65536 == 0 && cancel != nullptr && *cancel) {
            throw TrialsCancelled();
        }
        while (bucket[highest].empty()) {
            --highest;
        }
        std::vector<std::uint32_t>& b = bucket[highest];
        const std::uint32_t v = b[random.below(static_cast<std::uint32_t>(b.size()))];
        take(v);
        gone[v] = true;
        removal.push_back(v);
        for (std::uint64_t i = graph.offsets[v]; i < graph.offsets[v + 1]; ++i) {
            const std::uint32_t w = graph.neighbours[i];
            if (!gone[w] && degree[w] > 0) {
                take(w);
                --degree[w];
                position[w] = static_cast<std::uint32_t>(bucket[degree[w]].size());
                bucket[degree[w]].push_back(w);
            }
        }
    }
    std::reverse(removal.begin(), removal.end());
    return removal;
}

// The observables after k openings carried to the points: the convolution's windows, or the
// one k = round(p M) of each point.
class Carrier {
public:
    Carrier(std::int64_t elements, const std::vector<double>& ps, bool convolved,
            const std::atomic<bool>* cancel)
        : points(ps.size()) {
        if (convolved) {
            convolution.emplace(elements, ps, cancel);
            return;
        }
        for (std::size_t i = 0; i < ps.size(); ++i) {
            at.emplace_back(std::llround(ps[i] * static_cast<double>(elements)), i);
        }
        std::sort(at.begin(), at.end());
    }

    struct Walk {
        Convolution::Walk walk;
        std::size_t next = 0;
    };

    // Whether any point takes the observables at k; k grows by one from call to call.
    bool covers(Walk& w, std::int64_t k) const {
        if (convolution) {
            return convolution->covers(w.walk, k);
        }
        return w.next < at.size() && at[w.next].first == k;
    }

    void add(Walk& w, std::int64_t k, const double* values, std::vector<double>* into) const {
        if (convolution) {
            convolution->add(w.walk, k, values, observables, into);
            return;
        }
        while (w.next < at.size() && at[w.next].first == k) {
            for (std::size_t j = 0; j < observables; ++j) {
                into[j][at[w.next].second] = values[j];
            }
            ++w.next;
        }
    }

    std::size_t size() const { return points; }

private:
    std::size_t points;
    std::optional<Convolution> convolution;
    std::vector<std::pair<std::int64_t, std::size_t>> at;
};

struct ChunkSums {
    std::vector<Running> values[observables];
    Running jump;
    Running peak;
};

struct Worker {
    GraphSweep sweep;
    ShuffledOrder order;
    std::vector<std::uint32_t> targeted;
    std::vector<double> trial[observables];
};

// Elements ahead of the one opening whose words are asked for from memory.
constexpr std::uint32_t prefetchAhead = 16;

void observe(const GraphSweep& sweep, double inverseNodes, double* values) {
    const auto largest = static_cast<double>(sweep.largest());
    const double outside = static_cast<double>(sweep.nodesPresent()) - largest;
    values[0] = largest * inverseNodes;
    values[1] = static_cast<double>(sweep.second()) * inverseNodes;
    values[2] = outside > 0 ? (sweep.sumOfSquares() - largest * largest) / outside : 0;
    values[3] = static_cast<double>(sweep.clusters());
}

}  // namespace

std::uint64_t graphTrialKey(std::uint64_t seed, std::uint64_t index, const Graph& graph,
                            Model model) {
    // As the lattices' keys: the graph's counts folded through the mix, then the seed's.
    std::uint64_t what =
        mix64(std::uint64_t{0x67} << 56 | static_cast<std::uint64_t>(model) << 48 | graph.nodes);
    what = mix64(what ^ graph.edges());
    return mix64(mix64(seed) ^ what) ^ mix64(~index);
}

std::vector<std::uint32_t> graphOrder(const Graph& graph, const GraphSettings& s,
                                      std::uint64_t index, const std::atomic<bool>* cancel) {
    const std::uint64_t key = graphTrialKey(s.seed, index, graph, s.model);
    const auto elements = static_cast<std::uint32_t>(elementsOf(graph, s.model));
    switch (s.order) {
    case GraphOrder::uniform: {
        ShuffledOrder order(elements);
        order.restart(key);
        std::vector<std::uint32_t> out(elements);
        order.fill(elements, out.data());
        return out;
    }
    case GraphOrder::adaptiveDegree:
        return adaptiveDegree(graph, key, cancel);
    case GraphOrder::degree:
    case GraphOrder::scores:
        return byScore(staticScores(graph, s), key);
    }
    return {};
}

std::uint64_t graphTrialBytes(const Graph& graph, const GraphSettings& s) {
    const auto m = static_cast<std::uint64_t>(elementsOf(graph, s.model));
    // The links, and the counts of each cluster size (256 KiB and the few large ones).
    std::uint64_t bytes = std::uint64_t{graph.nodes} * 4 + (std::uint64_t{1} << 18) +
                          std::uint64_t{graph.nodes} / 4096 + 64;
    bytes += s.order == GraphOrder::uniform ? ShuffledOrder::bytes(m) : m * 20;
    return bytes + s.ps.size() * observables * sizeof(double);
}

std::uint64_t graphSharedBytes(const Graph& graph, const GraphSettings& s) {
    // The convolution's windows: about 40 standard deviations of the binomial each.
    const auto m = static_cast<double>(elementsOf(graph, s.model));
    std::uint64_t windows = 0;
    for (const double p : s.ps) {
        windows += static_cast<std::uint64_t>(40 * std::sqrt(m * p * (1 - p)) + 2) * 8;
    }
    const auto chunks = static_cast<std::uint64_t>(chunksFor(s.trials, s.ps.size()));
    return windows + chunks * (s.ps.size() + 1) * observables * sizeof(Running) +
           s.ps.size() * observables * sizeof(Running);
}

GraphCurve runGraphTrials(const Graph& graph, const GraphSettings& s,
                          std::atomic<std::int64_t>* done, const std::atomic<bool>* cancel) {
    if ((s.model == Model::site) != graph.hasAdjacency()) {
        throw std::invalid_argument(
            "runGraphTrials: site percolation reads the graph's rows, bond percolation its edges");
    }
    if (s.model == Model::bond && s.order == GraphOrder::adaptiveDegree) {
        throw std::invalid_argument("runGraphTrials: the adaptive order removes nodes, not edges");
    }
    const std::int64_t m = elementsOf(graph, s.model);
    if (m < 1 || m > std::numeric_limits<std::uint32_t>::max()) {
        throw std::invalid_argument("runGraphTrials: a graph needs 1 to 2^32 - 1 elements");
    }
    if (graph.nodes > maxGraphNodes) {
        throw std::invalid_argument(
            "runGraphTrials: the sweep's links hold at most 2^31 - 1 nodes");
    }
    if (s.order == GraphOrder::scores && static_cast<std::int64_t>(s.scores.size()) != m) {
        throw std::invalid_argument("runGraphTrials: one score an element");
    }
    const bool convolved = s.order == GraphOrder::uniform;
    const Carrier carrier(m, s.ps, convolved, cancel);
    const std::size_t points = carrier.size();
    const double inverseNodes = 1.0 / graph.nodes;
    const std::int64_t chunkLimit = chunksFor(s.trials, points);
    const std::int64_t chunkTrials = (s.trials + chunkLimit - 1) / chunkLimit;
    const std::int64_t chunks = (s.trials + chunkTrials - 1) / chunkTrials;
    std::vector<ChunkSums> sums(static_cast<std::size_t>(chunks));

    forEachIndexWith(
        chunks, s.threads,
        [&] {
            Worker w{GraphSweep(graph, s.model == Model::site),
                     ShuffledOrder(convolved ? static_cast<std::uint32_t>(m) : 0U),
                     {},
                     {}};
            for (std::vector<double>& t : w.trial) {
                t.resize(points);
            }
            return w;
        },
        [&](Worker& w, std::int64_t chunk) {
            ChunkSums& own = sums[static_cast<std::size_t>(chunk)];
            for (std::vector<Running>& v : own.values) {
                v.assign(points, Running());
            }
            const std::int64_t end = std::min(s.trials, (chunk + 1) * chunkTrials);
            for (std::int64_t t = chunk * chunkTrials; t < end; ++t) {
                const std::uint64_t index = s.firstTrial + static_cast<std::uint64_t>(t);
                if (convolved) {
                    w.order.restart(graphTrialKey(s.seed, index, graph, s.model));
                } else {
                    w.targeted = graphOrder(graph, s, index, cancel);
                }
                for (std::vector<double>& v : w.trial) {
                    std::fill(v.begin(), v.end(), 0.0);
                }
                w.sweep.reset();
                Carrier::Walk walk;
                double values[observables];
                observe(w.sweep, inverseNodes, values);
                carrier.add(walk, 0, values, w.trial);
                std::int64_t biggestJump = -1;
                std::int64_t jumpAt = 0;
                // chi's peak as the largest numerator over denominator, compared without a
                // division: Σ's² and Σ's over the clusters but the largest.
                double peakSquares = -1;
                double peakSites = 1;
                std::int64_t peakAt = 0;
                std::uint32_t batch[1024];
                for (std::int64_t k = 0; k < m;) {
                    const auto count =
                        static_cast<std::uint32_t>(std::min<std::int64_t>(1024, m - k));
                    if (convolved) {
                        w.order.fill(count, batch);
                    } else {
                        std::copy_n(w.targeted.begin() + k, count, batch);
                    }
                    if (cancel != nullptr && *cancel) {
                        throw TrialsCancelled();
                    }
                    for (std::uint32_t i = 0; i < count; ++i) {
                        // The elements' words asked for ahead: an edge's ends, then their links.
                        if (i + 2 * prefetchAhead < count) {
                            w.sweep.prefetchElement(batch[i + 2 * prefetchAhead]);
                        }
                        if (i + prefetchAhead < count) {
                            w.sweep.prefetchLinks(batch[i + prefetchAhead]);
                        }
                        const std::int64_t before = w.sweep.largest();
                        if (s.model == Model::site) {
                            w.sweep.openNode(batch[i]);
                        } else {
                            w.sweep.openEdge(graph.from(batch[i]), graph.to(batch[i]));
                        }
                        ++k;
                        if (carrier.covers(walk, k)) {
                            observe(w.sweep, inverseNodes, values);
                            carrier.add(walk, k, values, w.trial);
                        }
                        const std::int64_t largest = w.sweep.largest();
                        if (largest - before > biggestJump) {
                            biggestJump = largest - before;
                            jumpAt = k;
                        }
                        const auto big = static_cast<double>(largest);
                        const double outside = static_cast<double>(w.sweep.nodesPresent()) - big;
                        if (outside > 0) {
                            const double squares = w.sweep.sumOfSquares() - big * big;
                            if (squares * peakSites > peakSquares * outside) {
                                peakSquares = squares;
                                peakSites = outside;
                                peakAt = k;
                            }
                        }
                    }
                }
                for (std::size_t j = 0; j < observables; ++j) {
                    for (std::size_t i = 0; i < points; ++i) {
                        own.values[j][i].add(w.trial[j][i]);
                    }
                }
                own.jump.add(static_cast<double>(jumpAt) / static_cast<double>(m));
                own.peak.add(static_cast<double>(peakAt) / static_cast<double>(m));
                if (done != nullptr) {
                    ++*done;
                }
            }
        });

    ChunkSums total;
    for (std::vector<Running>& v : total.values) {
        v.assign(points, Running());
    }
    for (const ChunkSums& c : sums) {
        for (std::size_t j = 0; j < observables; ++j) {
            for (std::size_t i = 0; i < points; ++i) {
                total.values[j][i].merge(c.values[j][i]);
            }
        }
        total.jump.merge(c.jump);
        total.peak.merge(c.peak);
    }
    GraphCurve curve;
    curve.p = s.ps;
    curve.elements = m;
    curve.convolved = convolved;
    for (std::size_t j = 0; j < observables; ++j) {
        curve.sums[j] = std::move(total.values[j]);
    }
    curve.jumpSums = total.jump;
    curve.peakSums = total.peak;
    estimateFromSums(curve);
    return curve;
}

void estimateFromSums(GraphCurve& curve) {
    std::vector<Estimate>* into[observables] = {&curve.largest, &curve.second, &curve.meanSize,
                                                &curve.clusters};
    for (std::size_t j = 0; j < observables; ++j) {
        into[j]->clear();
        for (const Running& r : curve.sums[j]) {
            into[j]->push_back(r.estimate());
        }
    }
    curve.jump = curve.jumpSums.estimate();
    curve.peak = curve.peakSums.estimate();
}

GraphCurve mergeCurves(const GraphCurve& a, const GraphCurve& b) {
    if (a.p != b.p || a.elements != b.elements || a.convolved != b.convolved) {
        throw std::invalid_argument("mergeCurves: the runs differ in p, elements or order");
    }
    GraphCurve merged = a;
    for (std::size_t j = 0; j < observables; ++j) {
        if (b.sums[j].size() != a.sums[j].size()) {
            throw std::invalid_argument("mergeCurves: the runs differ in points");
        }
        for (std::size_t i = 0; i < b.sums[j].size(); ++i) {
            merged.sums[j][i].merge(b.sums[j][i]);
        }
    }
    merged.jumpSums.merge(b.jumpSums);
    merged.peakSums.merge(b.peakSums);
    estimateFromSums(merged);
    return merged;
}

std::uint64_t graphFingerprint(const Graph& graph) {
    if (graph.hasAdjacency()) {
        throw std::invalid_argument("graphFingerprint: the graph holds rows, not its edges");
    }
    // A sum of each edge's digest, (smaller end, larger end): the same whatever order the
    // edges were listed in.
    std::uint64_t sum = mix64(std::uint64_t{graph.nodes} ^ (graph.edges() << 32));
    for (std::uint64_t e = 0; e < graph.edges(); ++e) {
        const std::uint32_t u = graph.from(e);
        const std::uint32_t v = graph.to(e);
        sum += mix64(std::uint64_t{std::min(u, v)} << 32 | std::max(u, v));
    }
    return sum;
}
