// Percolation on graphs: the sweep's observables against a labelling from scratch after every
// opening, the reader's answers to good and bad files, and the trials against exact sums over
// every configuration, the Erdős–Rényi theory and the square lattice's own sweep.

#include "arguments/GraphLimits.h"
#include "base/Random.h"
#include "engine/Study.h"
#include "graph/Generators.h"
#include "graph/GraphInput.h"
#include "graph/GraphStudy.h"
#include "graph/GraphSweep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

namespace {

// Cluster sizes of the open nodes (sites) or of every node over the open edges (bonds), by a
// breadth-first search of its own.
std::vector<std::int64_t> clusterSizes(std::uint32_t n, const Graph& listed,
                                       const std::vector<bool>& nodeOpen,
                                       const std::vector<bool>& edgeOpen) {
    std::vector<std::vector<std::uint32_t>> next(n);
    for (std::size_t e = 0; e < listed.edges(); ++e) {
        const std::uint32_t u = listed.from(e);
        const std::uint32_t v = listed.to(e);
        if (edgeOpen[e] && nodeOpen[u] && nodeOpen[v]) {
            next[u].push_back(v);
            next[v].push_back(u);
        }
    }
    std::vector<bool> seen(n, false);
    std::vector<std::int64_t> sizes;
    for (std::uint32_t v = 0; v < n; ++v) {
        if (seen[v] || !nodeOpen[v]) {
            continue;
        }
        std::vector<std::uint32_t> queue{v};
        seen[v] = true;
        for (std::size_t i = 0; i < queue.size(); ++i) {
            for (const std::uint32_t w : next[queue[i]]) {
                if (!seen[w]) {
                    seen[w] = true;
                    queue.push_back(w);
                }
            }
        }
        sizes.push_back(static_cast<std::int64_t>(queue.size()));
    }
    std::sort(sizes.rbegin(), sizes.rend());
    return sizes;
}

Graph randomGraph(std::uint32_t n, std::uint32_t edges, std::uint64_t seed) {
    SplitMix64 random(seed);
    std::vector<std::uint32_t> a;
    std::vector<std::uint32_t> b;
    for (std::uint32_t e = 0; e < edges; ++e) {
        a.push_back(random.below(n));
        b.push_back(random.below(n));
    }
    EdgePolicy keepAll;
    keepAll.keepSelfLoops = keepAll.keepRepeats = true;
    return graphOf(n, std::move(a), std::move(b), keepAll);
}

TEST(GraphSweep, EveryOpeningsObservablesAreTheLabellings) {
    // Sparse and dense graphs, self-loops and repeats kept, sites and bonds, many orders: the
    // largest, the second largest, the squares and the clusters after each opening.
    for (const auto& [n, m] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{
             {1, 1}, {2, 1}, {6, 4}, {12, 10}, {30, 45}, {40, 200}}) {
        for (std::uint64_t seed = 1; seed <= 25; ++seed) {
            const Graph listed = randomGraph(n, m, seed);
            Graph rows = listed;
            rows.adjacency();
            for (const bool sites : {true, false}) {
                const Graph& g = sites ? rows : listed;
                GraphSweep sweep(g, sites);
                std::vector<std::uint32_t> order(sites ? n : m);
                std::iota(order.begin(), order.end(), 0U);
                SplitMix64 shuffle(seed * 7);
                for (std::size_t i = order.size(); i > 1; --i) {
                    std::swap(order[i - 1], order[shuffle.below(static_cast<std::uint32_t>(i))]);
                }
                std::vector<bool> nodeOpen(n, !sites);
                std::vector<bool> edgeOpen(m, sites);
                for (const std::uint32_t x : order) {
                    if (sites) {
                        sweep.openNode(x);
                        nodeOpen[x] = true;
                    } else {
                        sweep.openEdge(listed.from(x), listed.to(x));
                        edgeOpen[x] = true;
                    }
                    const auto sizes = clusterSizes(n, listed, nodeOpen, edgeOpen);
                    double squares = 0;
                    std::int64_t present = 0;
                    for (const std::int64_t s : sizes) {
                        squares += double(s) * double(s);
                        present += s;
                    }
                    ASSERT_EQ(sweep.largest(), sizes.empty() ? 0 : sizes[0]) << n << " " << seed;
                    ASSERT_EQ(sweep.second(), sizes.size() < 2 ? 0 : sizes[1]) << n << " " << seed;
                    ASSERT_EQ(sweep.sumOfSquares(), squares);
                    ASSERT_EQ(sweep.clusters(), static_cast<std::int64_t>(sizes.size()));
                    ASSERT_EQ(sweep.nodesPresent(), present);
                }
            }
        }
    }
}

TEST(GraphSweep, ClustersBeyondTheCountsArrayAreCounted) {
    // Three paths longer than 2^16 nodes: the second largest passes among the sizes kept in
    // the sorted list, above the array's, as the clusters grow and merge.
    std::vector<std::uint32_t> a;
    std::vector<std::uint32_t> b;
    std::uint32_t start = 0;
    for (const std::uint32_t length : {70000U, 68000U, 66000U}) {
        for (std::uint32_t i = 0; i + 1 < length; ++i) {
            a.push_back(start + i);
            b.push_back(start + i + 1);
        }
        start += length;
    }
    const std::uint32_t n = start;
    const auto m = static_cast<std::uint32_t>(a.size());
    const Graph listed = graphOf(n, a, b, EdgePolicy{});
    Graph rows = listed;
    rows.adjacency();
    for (const bool sites : {true, false}) {
        const Graph& g = sites ? rows : listed;
        GraphSweep sweep(g, sites);
        std::vector<std::uint32_t> order(sites ? n : m);
        std::iota(order.begin(), order.end(), 0U);
        SplitMix64 shuffle(11);
        for (std::size_t i = order.size(); i > 1; --i) {
            std::swap(order[i - 1], order[shuffle.below(static_cast<std::uint32_t>(i))]);
        }
        std::vector<bool> nodeOpen(n, !sites);
        std::vector<bool> edgeOpen(m, sites);
        for (std::size_t k = 0; k < order.size(); ++k) {
            if (sites) {
                sweep.openNode(order[k]);
                nodeOpen[order[k]] = true;
            } else {
                sweep.openEdge(listed.from(order[k]), listed.to(order[k]));
                edgeOpen[order[k]] = true;
            }
            // The last openings join the long pieces: checked there closely, else now and then.
            if (k + 60 < order.size() && k % 40000 != 0) {
                continue;
            }
            const auto sizes = clusterSizes(n, listed, nodeOpen, edgeOpen);
            ASSERT_EQ(sweep.largest(), sizes[0]) << sites << " at " << k;
            ASSERT_EQ(sweep.second(), sizes.size() < 2 ? 0 : sizes[1]) << sites << " at " << k;
        }
        EXPECT_GE(sweep.second(), SizeCounts::limit);
    }
}

// (text, what the reading gives or the refusal it must hold)
struct ReadCase {
    std::string text;
    std::uint32_t nodes;
    std::uint64_t edges;
    std::string refusal;  // empty: read
};

TEST(GraphInput, FilesAreReadOrRefusedInOneLine) {
    const std::vector<ReadCase> cases = {
        {"0 1\n1 2\n", 3, 2, ""},
        {"1 2\n2 3\n3 1\n", 3, 3, ""},                  // 1-based
        {"# a comment\n\n% another\n5 6\n", 6, 1, ""},  // 1-based: 6 nodes, 1 to 5 isolated
        {"0,1\n1\t2 0.5\n", 3, 2, ""},                  // commas, tabs and a weight
        {"a b\nb c\nc a\nd a\n", 4, 4, ""},
        {"1 2\n2 x\n", 3, 2, ""},  // a name makes every id a name: 1, 2, x
        {"0 1\r\n1 2\r\n", 3, 2, ""},
        {"0 1\r1 2\r2 3\r", 4, 3, ""},  // lines ended the old Mac way
        {"\xef\xbb\xbf"
         "0 1\n1 2\n",
         3, 2, ""},                    // a byte-order mark dropped
        {"007 1\nx 007\n", 3, 2, ""},  // 007 is 7, before names and after
        {"x 007\n007 1\n", 3, 2, ""},
        {"0 1\n1 0\n0 0\n", 2, 1, ""},  // a repeat and a self-loop dropped
        {"0 1", 2, 1, ""},              // no line end at the end
        {"0 1\n7\n", 0, 0, "line 2: expected two node ids (u v), found one: '7'"},
        {"0 1\n-3 2\n", 0, 0, "line 2: node id '-3' is negative"},
        {"0 4294967296\n", 0, 0, "line 1: node id '4294967296' is past 4294967294"},
        {"0 4294967295\n", 0, 0, "node id 4294967295 is past 4294967294"},
        {"# nothing\n\n", 0, 0, "the graph is empty: no edge in 2 lines"},
        {"", 0, 0, "the graph is empty"},
        {"%%MatrixMarket matrix coordinate pattern symmetric\n% c\n3 3 2\n1 2\n3 2\n", 3, 2, ""},
        {"%%MatrixMarket matrix coordinate real general\n2 2 2\n1 2 0.5\n2 1 0.5\n", 2, 1, ""},
        {"%%MatrixMarket matrix array real general\n2 2\n1\n2\n3\n4\n", 0, 0,
         "coordinate form, not dense"},
        {"%%MatrixMarket matrix coordinate pattern general\n2 3 1\n1 2\n", 0, 0,
         "line 2: a graph's matrix is square, not 2 x 3"},
        {"%%MatrixMarket matrix coordinate pattern general\n2 2 2\n1 2\n", 0, 0,
         "the size line says 2 entries, but the file holds 1"},
        {"%%MatrixMarket matrix coordinate pattern general\n2 2 1\n1 5\n", 0, 0,
         "line 3: an entry's row and column are 1 to 2, not 1 5"},
        {"%%MatrixMarket matrix coordinate pattern general\n2 2 1\n1 2\n2 1\n", 0, 0,
         "line 4: more entries than the 1 the size line says"},
        {"%%MatrixMarket matrix coordinate pattern general\n3 3 -1\n", 0, 0,
         "line 2: expected the size line: rows cols entries, three whole numbers"},
        {"%%MatrixMarket matrix coordinate pattern general\n3 3 1 4\n1 2\n", 0, 0,
         "line 2: expected the size line"},
        {"%%MatrixMarket matrix coordinate pattern general\n3 3 3000000000\n1 2\n", 0, 0,
         "the size line says 3000000000 entries, but the file holds 1"},
        {"%%MatrixMarket matrix coordinate pattern general\n3 3 1\n-1 2\n", 0, 0,
         "line 3: an entry's row and column are 1 to 3, not -1 2"},
        {"%%MatrixMarket matrix coordinate pattern general\n3 3 1\n1 2x\n", 0, 0,
         "line 3: expected an entry: row column [value]"},
        {std::string("PERCGRPH\x01\x00\x00\x00", 12), 0, 0, "cut short"},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.refusal.empty()) {
            const Graph g = readGraphText(c.text, GraphReading{});
            EXPECT_EQ(g.nodes, c.nodes);
            EXPECT_EQ(g.edges(), c.edges);
        } else {
            try {
                readGraphText(c.text, GraphReading{});
                ADD_FAILURE() << "read, where it should say: " << c.refusal;
            } catch (const GraphInputError& e) {
                EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << e.what();
            }
        }
    }
}

TEST(GraphInput, PoliciesAndBasesAreAsAsked) {
    GraphReading keep;
    keep.policy.keepSelfLoops = keep.policy.keepRepeats = true;
    const Graph kept = readGraphText("0 1\n1 0\n0 0\n0 1\n", keep);
    EXPECT_EQ(kept.edges(), 4U);
    const Graph dropped = readGraphText("0 1\n1 0\n0 0\n0 1\n", GraphReading{});
    EXPECT_EQ(dropped.edges(), 1U);
    EXPECT_EQ(dropped.selfLoopsDropped, 1U);
    EXPECT_EQ(dropped.repeatsDropped, 2U);
    GraphReading zero;
    zero.base = IdBase::zero;
    EXPECT_EQ(readGraphText("1 2\n", zero).nodes, 3U);  // node 0 isolated
    GraphReading one;
    one.base = IdBase::one;
    EXPECT_THROW(readGraphText("0 2\n", one), GraphInputError);
    EXPECT_THROW(readGraphText("a b\n", one), GraphInputError);
    // Names keep the order first seen: "b" is node 0.
    const Graph named = readGraphText("b a\na c\n", GraphReading{});
    EXPECT_EQ(named.from(0), 0U);
    EXPECT_EQ(named.to(0), 1U);
    EXPECT_EQ(named.to(1), 2U);
}

TEST(GraphInput, TheBinaryFormIsTheSameGraph) {
    const Graph g = generateGraph(*limits::checkGenerator("er:500:3"), 4);
    const Graph back = readGraphText(binaryGraph(g), GraphReading{});
    EXPECT_EQ(back.nodes, g.nodes);
    EXPECT_EQ(back.ends, g.ends);
    // A graph of nodes alone (its self-loops dropped) is written and read back.
    const Graph lone = readGraphText("0 0\n1 1\n", GraphReading{});
    EXPECT_EQ(readGraphText(binaryGraph(lone), GraphReading{}).nodes, 2U);
    std::string damaged = binaryGraph(g);
    damaged.pop_back();
    EXPECT_THROW(readGraphText(damaged, GraphReading{}), GraphInputError);
}

TEST(GraphGenerators, MakeWhatTheySay) {
    const Graph er = generateGraph(*limits::checkGenerator("er:1000:6"), 1);
    EXPECT_EQ(er.nodes, 1000U);
    EXPECT_EQ(er.edges(), 3000U);  // exactly M distinct edges
    EXPECT_EQ(er.selfLoopsDropped + er.repeatsDropped, 0U);
    const Graph regular = generateGraph(*limits::checkGenerator("regular:1000:3"), 1);
    EXPECT_LE(regular.edges(), 1500U);
    EXPECT_GE(regular.edges(), 1490U);  // a few loops and repeats dropped
    const Graph lattice = generateGraph(*limits::checkGenerator("lattice:square:5"), 1);
    EXPECT_EQ(lattice.nodes, 25U);
    EXPECT_EQ(lattice.edges(), 40U);
    const Graph power = generateGraph(*limits::checkGenerator("config:20000:2.5"), 1);
    const std::vector<std::uint32_t> d = power.degrees();
    EXPECT_GE(*std::max_element(d.begin(), d.end()), 50U);  // a heavy tail up to sqrt(N)
    EXPECT_EQ(generateGraph(*limits::checkGenerator("er:1000:6"), 1).ends, er.ends);
    for (const char* bad : {"er:1000", "er:1000:0", "er:10:9", "regular:11:3", "regular:5:5",
                            "config:100:2", "config:100:2.5:0", "lattice:square:1",
                            "lattice:cubic:4", "er:1:0.5", "er:100000001:2", "ba:100:2"}) {
        EXPECT_FALSE(limits::checkGenerator(bad)) << bad;
    }
}

// The exact expectation of each observable at p on a small graph: every configuration of its
// elements, weighted p^k (1 - p)^(M - k).
std::vector<double> exactAt(const Graph& listed, bool sites, double p) {
    const std::uint32_t n = listed.nodes;
    const auto m = static_cast<std::uint32_t>(sites ? n : listed.edges());
    std::vector<double> expected(4, 0.0);
    for (std::uint64_t mask = 0; mask < (std::uint64_t{1} << m); ++mask) {
        std::vector<bool> nodeOpen(n, !sites);
        std::vector<bool> edgeOpen(listed.edges(), sites);
        int k = 0;
        for (std::uint32_t x = 0; x < m; ++x) {
            if ((mask >> x & 1) != 0) {
                ++k;
                (sites ? nodeOpen : edgeOpen)[x] = true;
            }
        }
        const auto sizes = clusterSizes(n, listed, nodeOpen, edgeOpen);
        double squares = 0;
        double present = 0;
        for (const std::int64_t s : sizes) {
            squares += double(s) * double(s);
            present += double(s);
        }
        const double largest = sizes.empty() ? 0 : double(sizes[0]);
        const double weight = std::pow(p, k) * std::pow(1 - p, m - k);
        expected[0] += weight * largest / n;
        expected[1] += weight * (sizes.size() < 2 ? 0 : double(sizes[1])) / n;
        expected[2] +=
            weight * (present > largest ? (squares - largest * largest) / (present - largest) : 0);
        expected[3] += weight * double(sizes.size());
    }
    return expected;
}

TEST(GraphStudy, TrialsAgreeWithEveryConfiguration) {
    // A triangle with a tail and a pendant pair, and a 3 x 3 grid: the canonical averages over
    // random orders, convolved, against the exact sums, within 4.5 standard errors.
    const std::vector<Graph> graphs = {
        readGraphText("0 1\n1 2\n2 0\n2 3\n3 4\n5 6\n", GraphReading{}),
        generateGraph(*limits::checkGenerator("lattice:square:3"), 1)};
    for (const Graph& listed : graphs) {
        for (const bool sites : {true, false}) {
            Graph g = listed;
            if (sites) {
                g.adjacency();
            }
            GraphSettings s;
            s.model = sites ? Model::site : Model::bond;
            s.trials = 20000;
            s.seed = 3;
            s.threads = 4;
            s.ps = {0.2, 0.5, 0.8};
            const GraphCurve c = runGraphTrials(g, s);
            for (std::size_t i = 0; i < s.ps.size(); ++i) {
                const std::vector<double> exact = exactAt(listed, sites, s.ps[i]);
                const std::vector<Estimate>* got[4] = {&c.largest, &c.second, &c.meanSize,
                                                       &c.clusters};
                for (std::size_t j = 0; j < 4; ++j) {
                    const Estimate e = (*got[j])[i];
                    EXPECT_LE(std::abs(e.mean - exact[j]), 4.5 * e.error + 1e-12)
                        << "graph " << listed.nodes << " sites " << sites << " p " << s.ps[i]
                        << " observable " << j << ": " << e.mean << " +- " << e.error << " against "
                        << exact[j];
                }
            }
        }
    }
}

TEST(GraphStudy, ResultsDoNotDependOnTheThreads) {
    Graph g = generateGraph(*limits::checkGenerator("er:2000:3"), 2);
    GraphSettings s;
    s.trials = 37;
    s.seed = 9;
    s.ps = {0.3, 0.6};
    s.model = Model::bond;
    s.threads = 1;
    const GraphCurve one = runGraphTrials(g, s);
    s.threads = 5;
    const GraphCurve five = runGraphTrials(g, s);
    for (std::size_t i = 0; i < s.ps.size(); ++i) {
        EXPECT_EQ(one.largest[i].mean, five.largest[i].mean);
        EXPECT_EQ(one.meanSize[i].error, five.meanSize[i].error);
    }
    EXPECT_EQ(one.jump.mean, five.jump.mean);
}

TEST(GraphStudy, ErdosRenyiBondsMeetTheTheory) {
    // S = 1 - exp(-c p S) for G(N, M) with c = 2M/N; a graph's own giant deviates from the
    // ensemble's by about 1/sqrt(N), so four graphs are averaged and held to 4/sqrt(4 N).
    const double c = 3;
    const std::uint32_t n = 200000;
    for (const double p : {0.5, 0.7}) {
        double sum = 0;
        for (std::uint64_t seed = 1; seed <= 4; ++seed) {
            const Graph g = generateGraph(*limits::checkGenerator("er:200000:3"), seed);
            GraphSettings s;
            s.model = Model::bond;
            s.trials = 4;
            s.seed = seed;
            s.threads = 4;
            s.ps = {p};
            sum += runGraphTrials(g, s).largest[0].mean;
        }
        double theory = 0.5;
        for (int i = 0; i < 2000; ++i) {
            theory = 1 - std::exp(-c * p * theory);
        }
        EXPECT_NEAR(sum / 4, theory, 4 / std::sqrt(4.0 * n)) << p;
    }
}

// The configuration model's giant cluster from its degrees' generating functions: u, the chance
// an edge leads to no giant, solves u = 1 - p + p G1(u) (bonds) or u = 1 - p + p G1(u) with the
// end node itself open with probability p (sites); S = 1 - G0(u), or p (1 - G0(u)) for sites.
double configurationGiant(const std::vector<std::uint32_t>& degree, double p, bool sites) {
    std::vector<double> count;
    double mean = 0;
    for (const std::uint32_t d : degree) {
        if (d >= count.size()) {
            count.resize(d + 1, 0);
        }
        ++count[d];
        mean += d;
    }
    const double n = static_cast<double>(degree.size());
    mean /= n;
    const auto g0 = [&](double x) {
        double sum = 0;
        for (std::size_t k = 0; k < count.size(); ++k) {
            sum += count[k] / n * std::pow(x, double(k));
        }
        return sum;
    };
    const auto g1 = [&](double x) {
        double sum = 0;
        for (std::size_t k = 1; k < count.size(); ++k) {
            sum += count[k] / n * double(k) * std::pow(x, double(k) - 1);
        }
        return sum / mean;
    };
    double u = 0;
    for (int i = 0; i < 5000; ++i) {
        u = 1 - p + p * g1(u);
    }
    return sites ? p * (1 - g0(u)) : 1 - g0(u);
}

TEST(GraphStudy, TheConfigurationModelMeetsTheTheory) {
    // Random 3-regular and power-law (exponent 3.5, degrees from 2) graphs of 2 x 10^5 nodes,
    // bonds and sites, well above the threshold <k> / (<k^2> - <k>): a graph's own giant
    // deviates by about 1/sqrt(N) from the ensemble's.
    for (const char* spec : {"regular:200000:3", "config:200000:3.5"}) {
        Graph g = generateGraph(*limits::checkGenerator(spec), 4);
        const std::vector<std::uint32_t> degree = g.degrees();
        double k1 = 0;
        double k2 = 0;
        for (const std::uint32_t d : degree) {
            k1 += d;
            k2 += double(d) * d;
        }
        const double threshold = k1 / (k2 - k1);
        GraphSettings s;
        s.trials = 8;
        s.seed = 1;
        s.threads = 4;
        s.ps = {std::min(0.95, threshold + 0.25)};
        s.model = Model::bond;
        const GraphCurve bonds = runGraphTrials(g, s);
        EXPECT_NEAR(bonds.largest[0].mean, configurationGiant(degree, s.ps[0], false),
                    5 / std::sqrt(200000.0))
            << spec << " bonds at " << s.ps[0];
        g.adjacency();
        s.model = Model::site;
        const GraphCurve sites = runGraphTrials(g, s);
        EXPECT_NEAR(sites.largest[0].mean, configurationGiant(degree, s.ps[0], true),
                    5 / std::sqrt(200000.0))
            << spec << " sites at " << s.ps[0];
        // The largest jump of S comes just above the threshold at this size.
        EXPECT_GT(bonds.jump.mean, threshold - 0.01) << spec;
        EXPECT_LT(bonds.jump.mean, threshold + 0.06) << spec;
    }
}

TEST(GraphStudy, TheSquareLatticeAsAGraphIsTheLatticesBonds) {
    // The same model by two engines with unrelated orders: within their combined errors.
    const int side = 24;
    const Graph g = generateGraph(*limits::checkGenerator("lattice:square:24"), 1);
    GraphSettings s;
    s.model = Model::bond;
    s.trials = 3000;
    s.seed = 5;
    s.threads = 4;
    s.ps = {0.4, 0.5, 0.6};
    const GraphCurve graph = runGraphTrials(g, s);
    StudySettings lattice;
    lattice.n = side;
    lattice.trials = 3000;
    lattice.seed = 6;
    lattice.threads = 4;
    lattice.model = Model::bond;
    lattice.observables = true;
    lattice.at = s.ps;
    const StudyResult r = runStudy(lattice);
    for (std::size_t i = 0; i < s.ps.size(); ++i) {
        const double difference = graph.largest[i].mean - r.largest[i].mean;
        const double error = std::hypot(graph.largest[i].error, r.largest[i].error);
        EXPECT_LE(std::abs(difference), 4.5 * error)
            << s.ps[i] << ": " << graph.largest[i].mean << " against " << r.largest[i].mean;
    }
}

TEST(GraphStudy, TargetedOrdersRemoveTheHighestFirst) {
    // A star of 9 leaves: attacked by degree, the centre goes first, so at any p below 1 no two
    // leaves are joined.
    std::string star;
    for (int leaf = 1; leaf <= 9; ++leaf) {
        star += "0 " + std::to_string(leaf) + "\n";
    }
    Graph g = readGraphText(star, GraphReading{});
    g.adjacency();
    GraphSettings s;
    s.trials = 20;
    s.seed = 1;
    s.ps = {0.5, 0.9, 1.0};
    for (const auto order : {limits::GraphOrder::degree, limits::GraphOrder::adaptiveDegree}) {
        s.order = order;
        const std::vector<std::uint32_t> opened = graphOrder(g, s, 0);
        EXPECT_EQ(opened.back(), 0U);  // opened last: removed first
        const GraphCurve c = runGraphTrials(g, s);
        EXPECT_FALSE(c.convolved);
        EXPECT_DOUBLE_EQ(c.largest[0].mean, 0.1);
        EXPECT_DOUBLE_EQ(c.largest[1].mean, 0.1);
        EXPECT_DOUBLE_EQ(c.largest[2].mean, 1.0);
    }
    // Adaptive: on a path 0-1-2-3-4 with a pendant 5 on 1, node 1 (degree 3) goes first, then a
    // node of degree 2 among those left: 3.
    Graph path = readGraphText("0 1\n1 2\n2 3\n3 4\n1 5\n", GraphReading{});
    path.adjacency();
    s.order = limits::GraphOrder::adaptiveDegree;
    for (std::uint64_t trial = 0; trial < 10; ++trial) {
        const std::vector<std::uint32_t> opened = graphOrder(path, s, trial);
        EXPECT_EQ(opened[5], 1U);
        EXPECT_EQ(opened[4], 3U);
    }
    // Scores: the highest removed first, whatever the degrees.
    s.order = limits::GraphOrder::scores;
    s.scores = {0, 0, 0, 0, 9, 0};
    EXPECT_EQ(graphOrder(path, s, 0).back(), 4U);
}

}  // namespace
