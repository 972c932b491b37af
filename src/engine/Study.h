#pragma once

#include "base/Kinds.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

// The research explorer: trials of the sweep engines on open or periodic boundaries, with the
// cluster observables across p from the same sweeps (Newman and Ziff, Phys. Rev. E 64, 016706,
// 2001: each trial's observable at every number of open sites, convolved with binomial
// weights). Results depend on the seed and the trial indices alone, not on the threads.

struct StudySettings {
    int n = 0;
    std::int64_t trials = 0;
    std::uint64_t seed = 0;
    int threads = 1;
    Boundary boundary = Boundary::open;
    bool observables = false;
    int points = 101;              // observables at p = i / (points - 1)
    std::uint64_t firstTrial = 0;  // runs trials firstTrial .. firstTrial + trials - 1
    bool keepTrialValues = false;  // with observables: also each trial's own values
    LatticeKind lattice = LatticeKind::square;
    Model model = Model::site;
    std::vector<double> at{};  // if given, the observables at these p instead of the points
    // Square sites or bonds, or triangular sites, on open boundaries only: a grid `width`
    // sites wide and n high (0: n x n, which the lattice's own sweep runs unless `directions`
    // is asked), and with `directions` each trial's first left-right spanning beside its
    // top-bottom one.
    int width = 0;
    bool directions = false;
};

// Whether the settings run on the rectangle's sweep (engine/RectangleSweep.h).
inline bool onRectangle(const StudySettings& settings) {
    return settings.width > 0 || settings.directions;
}
// The width of the grid the settings run: `width`, or n.
inline int gridWidth(const StudySettings& settings) {
    return settings.width > 0 ? settings.width : settings.n;
}

// The p of the observables: `at` if given, else i / (points - 1).
std::vector<double> studyPoints(const StudySettings& settings);

// A mean over trials and its standard error.
struct Estimate {
    double mean = 0;
    double error = 0;
};

struct StudyResult {
    // Per trial (in trial order from the first), the number of open elements (sites or bonds)
    // when: open boundaries, the grid first spans; periodic, a cluster first wraps in any
    // direction (spans), horizontally (along x), vertically (along y), along z (the cubic
    // lattice's only).
    std::vector<int> spans;
    std::vector<int> wrapH;
    std::vector<int> wrapV;
    std::vector<int> wrapZ;
    // With directions, on open boundaries: when a cluster first joins the left column to the
    // right one (spans then being top to bottom).
    std::vector<int> spansLR;
    // With observables, at each p: P, the fraction of sites in the largest cluster, and chi,
    // the sum of squared sizes over the sites of every cluster but the largest (p the fraction
    // of elements open).
    std::vector<double> p;
    std::vector<Estimate> largest;
    std::vector<Estimate> chi;
    // With keepTrialValues: trial t's convolved P and chi at point i, at t * points + i.
    std::vector<double> trialLargest;
    std::vector<double> trialChi;
};

// The observables' estimates from every trial's own values (as kept with keepTrialValues),
// summed exactly as runStudy sums them for a run of that many trials: the same to the bit.
void observablesFromTrials(StudyResult& result, std::int64_t trials, int points);
void observablesFromTrials(StudyResult& result, std::int64_t trials, const std::vector<double>& ps);

// Appends the trials of `part`, which follow those of `into`: each per-trial list (counts, and
// kept values) extended in trial order. The observables' estimates are left as they are.
void appendTrials(StudyResult& into, const StudyResult& part);

// `done` (if given) counts finished trials, and `sites` (if given) the sites opened in the trials
// still running, a batch at a time. Once `cancel` (if given) is set, the trials stop and
// TrialsCancelled is thrown.
StudyResult runStudy(const StudySettings& settings, std::atomic<std::int64_t>* done = nullptr,
                     const std::atomic<bool>* cancel = nullptr,
                     std::atomic<std::int64_t>* sites = nullptr);

// Bytes one running trial needs, for refusing what memory cannot hold.
std::uint64_t rectangleTrialBytes(int width, int height, LatticeKind lattice = LatticeKind::square,
                                  Model model = Model::site);
std::uint64_t studyTrialBytes(int n, Boundary boundary, LatticeKind lattice = LatticeKind::square,
                              Model model = Model::site);
// With observables, bytes (at least) of the binomial windows of `points` points (or of the p
// given), which the run holds once and each thread once more: from the normal approximation of
// each window's width, kept above the true total.
std::uint64_t observablesBytes(int n, int points, LatticeKind lattice = LatticeKind::square,
                               Model model = Model::site);
std::uint64_t observablesBytes(int n, const std::vector<double>& ps,
                               LatticeKind lattice = LatticeKind::square,
                               Model model = Model::site);
// The same for a binomial of `cells` elements (a rectangle's sites).
std::uint64_t observablesBytesOfCells(std::int64_t cells, const std::vector<double>& ps);
