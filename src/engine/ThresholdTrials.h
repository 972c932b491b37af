#pragma once

#include "engine/ShuffledOrder.h"
#include "engine/Study.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

// Monte Carlo trials of percolation on open boundaries: each trial opens the sites (or bonds) of
// an n-sided lattice in a uniformly random order and records how many were open when it first
// percolated.
struct TrialSettings {
    int n = 0;                // 1 .. Percolation::maxDim
    std::int64_t trials = 0;  // >= 1
    std::uint64_t seed = 0;
    int threads = 1;               // >= 1; results do not depend on it
    std::uint64_t firstTrial = 0;  // runs trials firstTrial .. firstTrial + trials - 1
    LatticeKind lattice = LatticeKind::square;
    Model model = Model::site;
};

// Thrown by runTrials and runStudy once their cancel flag is set.
struct TrialsCancelled : std::runtime_error {
    TrialsCancelled() : std::runtime_error("the trials were cancelled") {}
};

// What a trial is: its lattice, model and boundary, and its size, `width` sites across and
// `height` high (n and n for an n-sided lattice, the cubic lattice's n^3 too).
struct TrialShape {
    LatticeKind lattice = LatticeKind::square;
    Model model = Model::site;
    Boundary boundary = Boundary::open;
    int width = 0;
    int height = 0;
};

// The shape of an n-sided lattice.
inline TrialShape latticeShape(int n, LatticeKind lattice = LatticeKind::square,
                               Model model = Model::site, Boundary boundary = Boundary::open) {
    return {lattice, model, boundary, n, n};
}

// The key of trial `index`'s opening order, from the seed, the index and the trial's shape
// alone, so that results are the same whatever thread or process runs the trial. Distinct
// indices of one seed and shape never share a key, and trials of two shapes under one seed
// draw from unrelated streams, so a fit over sizes run with one seed sees independent sizes.
std::uint64_t trialKey(std::uint64_t seed, std::uint64_t index, const TrialShape& shape);

// The opening order of trial `index` of an n-sided lattice on open boundaries, at its first
// position: cell row*n + col (or the element Lattice.h numbers so) is opened where the order
// gives it. Every front end draws its orders so, so the same seed and index open the same cells
// in the same order everywhere.
ShuffledOrder trialOrder(int n, std::uint64_t seed, std::uint64_t index,
                         LatticeKind lattice = LatticeKind::square, Model model = Model::site);
// The same for a trial of any shape: a rectangle's (square sites on open boundaries, width
// other than height) numbers its cells row*width + col.
ShuffledOrder trialOrder(const TrialShape& shape, std::uint64_t seed, std::uint64_t index);

// Runs trials of one size one after another, keeping its sweep's memory from trial to trial.
// Its sweep is reset as it is made, which on the largest grids takes seconds: once `cancel` (if
// given) is set, that stops, and run() then throws TrialsCancelled.
class TrialRunner {
public:
    explicit TrialRunner(int side, LatticeKind lattice = LatticeKind::square,
                         Model model = Model::site, const std::atomic<bool>* cancel = nullptr);
    ~TrialRunner();
    TrialRunner(TrialRunner&&) noexcept;
    TrialRunner& operator=(TrialRunner&&) noexcept;

    // Trial `index` of `seed`, as runTrials runs it: the number of open elements when the grid
    // first percolates (every site for n = 1; no bond for a bond lattice of one row). Once `cancel`
    // (if given) is set, throws TrialsCancelled. `sites` (if given) counts the sites the trial has
    // opened while it runs, a batch at a time, and is back where it was once the trial ends.
    int run(std::uint64_t seed, std::uint64_t index, const std::atomic<bool>* cancel = nullptr,
            std::atomic<std::int64_t>* sites = nullptr);

    struct Sweeps;  // the sweep of the lattice and model, with its order

private:
    std::unique_ptr<Sweeps> sweeps;
};

// Bytes one running trial needs for an n-sided lattice, for refusing what memory cannot hold.
std::uint64_t trialBytes(int n, LatticeKind lattice = LatticeKind::square,
                         Model model = Model::site);

// Runs all trials on `threads` threads; result[i] is the count of trial firstTrial + i. `done`
// (if given) is advanced as trials finish, for progress reports, and `sites` (if given) holds the
// sites opened in the trials still running; once `cancel` (if given) is set the trials stop with
// TrialsCancelled. An exception in a worker (memory) stops the others and is rethrown here.
std::vector<int> runTrials(const TrialSettings& settings, std::atomic<std::int64_t>* done = nullptr,
                           const std::atomic<bool>* cancel = nullptr,
                           std::atomic<std::int64_t>* sites = nullptr);
