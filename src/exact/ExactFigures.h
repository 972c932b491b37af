#pragma once

#include "exact/SpanningCounts.h"

#include <utility>
#include <vector>

// What the exact counts give for a uniformly random opening order of the n² sites.
struct ExactFigures {
    std::vector<double> spansGiven;  // P(spans | k open) = S(k) / C(n², k), k = 0 .. n²
    double meanThreshold = 0;        // E[K] / n², K the open sites at first spanning
    double stddev = 0;               // of K / n²
};
ExactFigures exactFigures(const SpanningCounts& counts);

// R_n(p) = sum_k C(n², k) p^k (1-p)^(n²-k) P(spans | k) at `points` evenly spaced p in [0, 1].
std::vector<std::pair<double, double>> exactCurve(const ExactFigures& figures, int points);
// The same at the p given.
std::vector<std::pair<double, double>> exactCurve(const ExactFigures& figures,
                                                  const std::vector<double>& ps);
