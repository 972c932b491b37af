#pragma once

#include "base/KnownThresholds.h"
#include "engine/CostGrowth.h"
#include "engine/Study.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The site percolation threshold of the square lattice, marked on the plot.
constexpr double squareLatticeThreshold = squareSiteThresholdShown;

// A self-contained SVG document plotting the spanning curve R_N(p) (p and R in [0, 1], the points
// in any order, drawn in p order) with labelled axes and a line at the square lattice threshold;
// the p axis runs from 0 to 1, or over the narrower range of the points in round ticks.
// With `errors` (one a point), a shaded band of one standard error either side of the curve.
std::string spanningCurveSvg(const std::vector<std::pair<double, double>>& curve, int n,
                             std::int64_t trials, const std::vector<double>& errors = {});

// A self-contained SVG document plotting both series of the cost-growth experiment, log-log:
// compareCount per opened cell against the number of cells, with a legend.
std::string costGrowthSvg(const std::vector<CostSeries>& series, std::int64_t trials);

// Panels of curves across p (0 to 1, or the narrower range of the points; each series drawn in
// p order), stacked, each with its own y axis (0 to 1 for probabilities, rounded up otherwise), a
// legend and a dashed line at the threshold where the p axis reaches it. Labels are the caller's
// plain text, written as they are.
struct PlotSeries {
    std::string label;
    std::vector<std::pair<double, double>> points;
    int colour = 0;  // an index into a fixed palette
    bool dashed = false;
    bool markers = false;          // a dot at each point instead of a line (samples beside a curve)
    std::vector<double> errors{};  // one a point, drawn as a band of one standard error; or none
};
// The series of `values` at `p` with `errors` as its band; or of estimates, their means and errors.
PlotSeries curveSeries(std::string label, const std::vector<double>& p,
                       const std::vector<double>& values, const std::vector<double>& errors,
                       int colour, bool dashed = false);
PlotSeries curveSeries(std::string label, const std::vector<double>& p,
                       const std::vector<Estimate>& estimates, int colour);
struct PlotPanel {
    std::string yLabel;
    std::vector<PlotSeries> series;
};
// `threshold` is where the dashed line stands: the lattice's own.
std::string curvesSvg(const std::string& title, const std::vector<PlotPanel>& panels,
                      double threshold = squareLatticeThreshold);
