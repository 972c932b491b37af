#pragma once

#include "arguments/GraphLimits.h"
#include "base/Kinds.h"
#include "engine/Running.h"
#include "engine/Study.h"
#include "graph/Graph.h"

#include <atomic>
#include <cstdint>
#include <vector>

// Percolation on a graph, trial by trial: each trial opens the nodes (or edges) in an order,
// and the observables after each opening are carried to the p asked. With the uniform order
// that is Newman and Ziff's convolution with binomial weights (each element open with
// probability p); a targeted order removes the highest first, so at p the open elements are
// the fraction p opened last of them, read where k = round(p M) of the M elements are open.
struct GraphSettings {
    Model model = Model::site;
    limits::GraphOrder order = limits::GraphOrder::uniform;
    std::vector<double> scores;  // with GraphOrder::scores: one a node (sites) or an edge (bonds)
    std::int64_t trials = 1;
    std::uint64_t seed = 0;
    std::uint64_t firstTrial = 0;
    int threads = 1;
    std::vector<double> ps;
};

// Each observable at each p: the mean over trials and its standard error.
struct GraphCurve {
    std::vector<double> p;
    std::vector<Estimate> largest;   // S(p): the largest cluster's fraction of the nodes
    std::vector<Estimate> second;    // the second largest's fraction
    std::vector<Estimate> meanSize;  // χ(p): the mean size of the cluster of an open node
                                     // outside the largest, Σ' s² / Σ' s
    std::vector<Estimate> clusters;  // the number of clusters (of open nodes)
    // The threshold's finite-size estimates, each trial's own: where S jumps most at one
    // opening, and where χ peaks, as fractions of the elements open.
    Estimate jump;
    Estimate peak;
    std::int64_t elements = 0;  // M: the nodes or the edges
    bool convolved = true;      // the uniform order's convolution, else read at k = round(p M)
    // What the estimates are made of, which add exactly from run to run (a saved run's): the
    // trials' sums of each observable at each p, in the order above, and of the two estimates.
    std::vector<Running> sums[4];
    Running jumpSums;
    Running peakSums;
};

// The estimates of the curve's sums (after they were merged or read back).
void estimateFromSums(GraphCurve& curve);

// The curve of both runs' trials: same p, elements and kind of order; a's trials first.
GraphCurve mergeCurves(const GraphCurve& a, const GraphCurve& b);

// A 64-bit digest of the graph's nodes and edges (as a list, before adjacency()), whatever
// their order: a saved run names its graph by it, so runs of another graph are not merged.
std::uint64_t graphFingerprint(const Graph& graph);

// The key of a trial's order: the seed, the trial's index and what the trial is (the graph's
// node and edge counts and the model), so two graphs or models under one seed are unrelated.
std::uint64_t graphTrialKey(std::uint64_t seed, std::uint64_t index, const Graph& graph,
                            Model model);

// The most nodes a run's sweep takes: its links are 32-bit, a root's holding minus its size.
inline constexpr std::uint32_t maxGraphNodes = 2147483647;

// Runs the trials (the graph with its rows for sites). `done` (if given) counts finished
// trials; once `cancel` (if given) is set the trials stop and TrialsCancelled is thrown. The
// results do not depend on the threads.
GraphCurve runGraphTrials(const Graph& graph, const GraphSettings& settings,
                          std::atomic<std::int64_t>* done = nullptr,
                          const std::atomic<bool>* cancel = nullptr);

// The opening order of one trial, as runGraphTrials draws it: the elements, first opened first.
std::vector<std::uint32_t> graphOrder(const Graph& graph, const GraphSettings& settings,
                                      std::uint64_t index,
                                      const std::atomic<bool>* cancel = nullptr);

// Bytes one running trial holds beside the graph, and those the run holds once.
std::uint64_t graphTrialBytes(const Graph& graph, const GraphSettings& settings);
std::uint64_t graphSharedBytes(const Graph& graph, const GraphSettings& settings);
