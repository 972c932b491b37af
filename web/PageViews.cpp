#include "PageViews.h"

#include "Marshal.h"

#include "analysis/SizeCrossings.h"
#include "analysis/Wrapping.h"
#include "base/Bytes.h"
#include "base/KnownThresholds.h"
#include "exact/ExactFigures.h"
#include "exact/SpanningCounts.h"

#include "analysis/ThresholdStatistics.h"
#include "arguments/Limits.h"
#include "engine/Lattice.h"
#include "engine/Study.h"
#include "engine/ThresholdTrials.h"
#include "writers/EstimateJson.h"
#include "writers/EstimateText.h"
#include "writers/SvgPlot.h"

#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace page {
namespace {

bool isArrayOfLength(const val& value, std::size_t length) {
    return val::global("Array").call<bool>("isArray", value) &&
           value["length"].as<std::size_t>() == length;
}

// The Monte Carlo series of sizes[i] with the counts countsList[i]; false if a size or a count
// is not one a grid can have.
bool addMonteCarlo(PlotPanel& panel, const std::vector<int>& sides, const val& countsList,
                   int points) {
    if (!isArrayOfLength(countsList, sides.size())) {
        return false;
    }
    for (std::size_t i = 0; i < sides.size(); ++i) {
        const int n = sides[i];
        const std::vector<int> counts = emscripten::vecFromJSArray<int>(countsList[i]);
        if (n < 1 || n > Percolation::maxDim || counts.empty()) {
            return false;
        }
        for (const int count : counts) {
            if (count < 1 || static_cast<std::int64_t>(count) > static_cast<std::int64_t>(n) * n) {
                return false;
            }
        }
        const std::vector<Estimate> r =
            curveEstimates(counts, static_cast<std::int64_t>(n) * n, points);
        panel.series.push_back({std::to_string(n) + " \u00d7 " + std::to_string(n),
                                curvePairs(r, points), static_cast<int>(i), false, false,
                                curveErrors(r)});
    }
    return true;
}

std::string trialsTitle(int trials) {
    return "Site percolation, " + std::to_string(trials) + (trials == 1 ? " trial" : " trials") +
           " a size";
}

}  // namespace

// The curves of several sizes on one plot, as percolation-stats draws them for a list of sizes:
// sizes[i] with the counts countsList[i] of `trials` trials each; "" if a size or a count is
// not one a grid can have.
std::string sizesCurveSvg(int trials, const val& sizes, const val& countsList, int points) {
    PlotPanel panel{"spanning probability R(p)", {}};
    if (!addMonteCarlo(panel, emscripten::vecFromJSArray<int>(sizes), countsList, points)) {
        return {};
    }
    return curvesSvg(trialsTitle(trials), {panel});
}

// The exact curves' most points, and the memory their counts may take on the page.
constexpr int maxCurvePoints = 100000;
constexpr std::uint64_t exactMemory = std::uint64_t{512} << 20;

// S(k) as decimal strings, the mean threshold, its deviation and R_n(p) at `points` evenly
// spaced p as [p, R] pairs, as percolation-exact --json gives them; null for an n outside 1 ..
// maxPageExactSide or points outside 2 .. maxCurvePoints.
val exactSpanning(int n, int points) {
    if (n < 1 || n > maxPageExactSide || points < 2 || points > maxCurvePoints) {
        return val::null();
    }
    const SpanningCounts counts = spanningCounts(n, exactMemory);
    const ExactFigures figures = exactFigures(counts);
    val spanning = val::array();
    for (const BigCount& s : counts.spanning) {
        spanning.call<void>("push", s.decimal());
    }
    val rows = val::array();
    for (const auto& [p, r] : exactCurve(figures, points)) {
        val row = val::array();
        row.call<void>("push", p);
        row.call<void>("push", r);
        rows.call<void>("push", row);
    }
    val result = val::object();
    result.set("n", n);
    result.set("spanning", spanning);
    result.set("mean", figures.meanThreshold);
    result.set("stddev", figures.stddev);
    result.set("curve", rows);
    return result;
}

// The explorer's plot with the exact curves over the Monte Carlo ones: as sizesCurveSvg, with
// exactCurves[i] either empty (no exact curve for that size) or R(p) at the same `points` p, drawn
// dashed in the size's colour. With one size the title and labels say which curve is which.
std::string overlaySvg(int trials, const val& sizes, const val& countsList, const val& exactCurves,
                       int points) {
    const std::vector<int> sides = emscripten::vecFromJSArray<int>(sizes);
    PlotPanel panel{"spanning probability R(p)", {}};
    if (points < 2 || points > maxCurvePoints || !isArrayOfLength(exactCurves, sides.size()) ||
        !addMonteCarlo(panel, sides, countsList, points)) {
        return {};
    }
    const std::size_t monteCarlo = panel.series.size();
    for (std::size_t i = 0; i < sides.size(); ++i) {
        const std::vector<double> r = emscripten::vecFromJSArray<double>(exactCurves[i]);
        if (r.empty()) {
            continue;
        }
        if (r.size() != static_cast<std::size_t>(points) ||
            !std::all_of(r.begin(), r.end(), [](double v) { return v >= 0 && v <= 1; })) {
            return {};
        }
        std::vector<std::pair<double, double>> curve;
        curve.reserve(r.size());
        for (int k = 0; k < points; ++k) {
            curve.emplace_back(static_cast<double>(k) / (points - 1),
                               r[static_cast<std::size_t>(k)]);
        }
        panel.series.push_back(
            {sides.size() == 1 ? std::string("exact") : "exact, " + panel.series[i].label,
             std::move(curve), static_cast<int>(i), true});
    }
    if (sides.size() != 1) {
        return curvesSvg(trialsTitle(trials), {panel});
    }
    const std::string side = panel.series[0].label;
    if (panel.series.size() > monteCarlo) {
        panel.series[0].label = "Monte Carlo";
    }
    return curvesSvg("Site percolation, " + side + " grid, " + std::to_string(trials) +
                         (trials == 1 ? " trial" : " trials"),
                     {panel});
}

// A double as percolation-stats --json writes it: its JSON library's digits are not always
// the shortest that read back the same, which JavaScript's are.
std::string jsonNumber(double value) {
    return nlohmann::json(value).dump();
}

}  // namespace page
