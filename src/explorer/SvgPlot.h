#pragma once

#include "explorer/CostGrowth.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The site percolation threshold of the square lattice, marked on the plot.
constexpr double squareLatticeThreshold = 0.592746;

// A self-contained SVG document plotting the spanning curve R_N(p) (points in p order, p and R
// in [0, 1]) with labelled axes, ticks, and a line at the square lattice threshold.
std::string spanningCurveSvg(const std::vector<std::pair<double, double>>& curve, int n,
                             std::int64_t trials);

// A self-contained SVG document plotting both series of the cost-growth experiment, log-log:
// compareCount per opened cell against the number of cells, with a legend.
std::string costGrowthSvg(const std::vector<CostSeries>& series, std::int64_t trials);
