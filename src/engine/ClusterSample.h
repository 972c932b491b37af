#pragma once

#include "engine/Study.h"

#include <atomic>
#include <cstdint>
#include <vector>

// Percolation at fixed p, from the explorer's own trials: for trial t and each p asked, the
// first K elements of the trial's opening order are open (its sites, or under bonds the bonds
// the lattice has), K drawn from Binomial(elements, p) by a generator keyed by the trial alone
// (the first K of a uniform order are a uniform K-subset, so each element is open with
// probability p independently of the others), and the clusters of sites they make are
// labelled, on open boundaries or on the torus: square sites or bonds, triangular sites. What they
// give: the cluster-size distribution n_s (per site), the largest cluster's mass, and on open
// boundaries its radius of gyration and the mean radius of gyration of the clusters by size (on the
// torus a cluster that wraps has none). Results depend on the seed and the trials alone, not on the
// threads.

struct ClusterSettings {
    int n = 0;
    std::int64_t trials = 0;
    std::uint64_t seed = 0;
    int threads = 1;
    std::uint64_t firstTrial = 0;
    std::vector<double> ps;
    Boundary boundary = Boundary::open;
    LatticeKind lattice = LatticeKind::square;
    Model model = Model::site;
};

// Whether sampleClusters takes the lattice and model: the square lattice's sites and bonds, the
// triangular lattice's sites.
bool clustersSampled(LatticeKind lattice, Model model);

// Clusters of s sites with 2^b <= s < 2^(b+1).
struct SizeBin {
    std::int64_t from = 0;
    std::int64_t to = 0;  // the last s in the bin
    // n_s averaged over the bin's s: the bin's clusters over N^2 and the bin's width, per trial
    // and then over the trials.
    Estimate perSite;
    // R_g of the bin's clusters, over all of them in all trials (none: 0, and clusters 0).
    Estimate radius;
    std::int64_t clusters = 0;
};

struct ClusterSnapshot {
    double p = 0;
    std::vector<SizeBin> bins;  // from s = 1 up to the largest bin any trial reached
    Estimate largestMass;       // sites in the largest cluster
    Estimate largestRadius;     // its radius of gyration, in lattice spacings
    bool radii = true;          // false on the torus: the radii above are 0
};

// The snapshots at settings.ps, in their order. Once `cancel` (if given) is set, throws
// TrialsCancelled.
std::vector<ClusterSnapshot> sampleClusters(const ClusterSettings& settings,
                                            const std::atomic<bool>* cancel = nullptr);

// The number of open sites of the snapshot at the p of position `i` in the list of the trial
// whose key is `key` (trialKey): Binomial(cells, p) by inversion of its window, from a
// generator of the key's own.
std::int64_t snapshotOpenSites(std::uint64_t key, std::size_t i, std::int64_t cells, double p);

// Bytes one running snapshot trial needs.
std::uint64_t clusterTrialBytes(int n, LatticeKind lattice = LatticeKind::square,
                                Model model = Model::site);
// Bytes the sums of `trials` trials' snapshots at `points` p take, whatever the threads: each of
// up to 4096 chunks of trials keeps every p's bins (1.7 KB a p), so a thousand p take 7 GiB.
std::uint64_t clusterSumsBytes(std::int64_t trials, std::size_t points);
