#pragma once

#include <cstdint>
#include <vector>

// The binomial weights of Newman and Ziff's convolution, and the p grid it is evaluated on:
// shared by the sweeps, which convolve as they go, and the analysis, which convolves counts.

// B(cells, k, p) for the k where it matters (no weight left out is above 1e-18 of the largest),
// normalised to sum to 1: weights[i] is the weight of k = first + i.
struct BinomialWindow {
    std::int64_t first = 0;
    std::vector<double> weights;
};
BinomialWindow binomialWindow(std::int64_t cells, double p);

// p = i / (points - 1) for i = 0 .. points - 1: the evenly spaced grid of --points.
std::vector<double> evenGrid(int points);
