#pragma once

// A deliberately simple reference for the lattices the sweeps run on: every bond listed from
// coordinates, and clusters found by breadth-first search, written apart from the engine's
// description so the two can be checked against each other.

#include "Models.h"
#include "engine/Study.h"

#include <cstdint>
#include <vector>

namespace model {

// Bond `index` (site * directions + d, as the sweeps number them) from site `from` to site
// `to`, one unwrapped step (dx, dy, dz) on; `to` is -1 where the lattice lacks the bond (past
// the grid's edge on open boundaries, or the brick wall's missing vertical bonds).
struct Bond {
    int from = 0;
    int to = -1;
    int dx = 0;
    int dy = 0;
    int dz = 0;
};
std::vector<Bond> latticeBonds(LatticeKind lattice, int n, bool periodic);

// The clusters of a lattice's open elements: `open` per site (site model) or per bond index
// (bond model, every site present). Wrapping as `clusters` finds it, along each axis; spanning
// joins the first and the last row (layer).
Clusters latticeClusters(const std::vector<bool>& open, LatticeKind lattice, Model model, int n,
                         bool periodic);

// For each number k of open elements, how many of the configurations with k open span an open
// lattice (every configuration, by brute force); element counts up to 32.
std::vector<double> spanningConfigurations(LatticeKind lattice, Model model, int n);

}  // namespace model
