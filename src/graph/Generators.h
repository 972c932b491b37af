#pragma once

#include "arguments/GraphLimits.h"
#include "graph/Graph.h"

#include <cstdint>

// Graphs made for checking and teaching, each a function of its description and the seed:
// - er:N:C, Erdős–Rényi G(N, M) with M = round(N C / 2) distinct edges, no self-loops;
// - regular:N:K and config:N:EXPONENT[:KMIN], the configuration model: each node's stubs
//   (K each, or a degree drawn from P(k) ∝ k^-EXPONENT for k from KMIN (2) to √N) paired
//   uniformly at random, self-loops and repeated pairs then dropped (the counts said);
// - lattice:square:L, the L x L square lattice with open boundaries, node r L + c.
Graph generateGraph(const limits::GraphGenerator& generator, std::uint64_t seed);
