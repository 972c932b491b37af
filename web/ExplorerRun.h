#pragma once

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

// The explorer's trials 0, 1, 2, ... of one seed, run a batch at a time, with the summary and
// the curve exactly as percolation-stats prints them.
class ExplorerRun {
public:
    ExplorerRun(double side, const std::string& seed)
        : n(sideOf(side)), seed(seedOf(seed)), runner(n) {}

    void run(int count) {
        const auto start = std::chrono::steady_clock::now();
        for (int k = 0; k < count; ++k) {
            counts.push_back(runner.run(seed, counts.size()));
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    int done() const { return static_cast<int>(counts.size()); }
    double elapsed() const { return seconds; }

    // The text summary's figures: mean, deviation and interval ("" for one trial), trials per
    // second.
    val summary() const {
        const ThresholdSummary s = summarize(counts, n);
        val result = val::object();
        // As the command's text: the mean and its interval to its standard error's place.
        const int place = meanDecimals(s);
        result.set("mean", fixedDecimals(s.mean, place));
        result.set("stddev", s.stddev ? fixedDecimals(*s.stddev, 6) : std::string());
        result.set("ci95", s.ci95 ? fixedDecimals(s.ci95->first, place) + " to " +
                                        fixedDecimals(s.ci95->second, place)
                                  : std::string());
        result.set("rate", seconds > 0
                               ? fixedDecimals(static_cast<double>(counts.size()) / seconds, 1)
                               : std::string("-"));
        return result;
    }

    // p, R(p) and its error at `points` evenly spaced p, each formatted as the text output
    // prints them.
    val curve(int points) const {
        val rows = val::array();
        const std::vector<Estimate> r = estimates(points);
        const std::vector<double> ps = evenGrid(std::max(points, 2));
        for (std::size_t i = 0; i < r.size(); ++i) {
            val row = val::array();
            row.call<void>("push", fixedDecimals(ps[i], 6));
            row.call<void>("push", fixedDecimals(r[i].mean, 6));
            row.call<void>("push", fixedDecimals(r[i].error, 6));
            rows.call<void>("push", row);
        }
        return rows;
    }

    // The same figures as numbers, for the JSON the command writes: mean, stddev and ci95
    // (null for one trial), the curve as [p, R(p)] pairs and curveRows as [p, R, R_error].
    val values(int points) const {
        const ThresholdSummary s = summarize(counts, n);
        val result = val::object();
        result.set("mean", s.mean);
        result.set("stddev", s.stddev ? val(*s.stddev) : val::null());
        if (s.ci95) {
            val interval = val::array();
            interval.call<void>("push", s.ci95->first);
            interval.call<void>("push", s.ci95->second);
            result.set("ci95", interval);
        } else {
            result.set("ci95", val::null());
        }
        val rows = val::array();
        val named = val::array();
        const std::vector<Estimate> r = estimates(points);
        const std::vector<double> ps = evenGrid(std::max(points, 2));
        for (std::size_t i = 0; i < r.size(); ++i) {
            val row = val::array();
            row.call<void>("push", ps[i]);
            row.call<void>("push", r[i].mean);
            rows.call<void>("push", row);
            val withError = val::array();
            withError.call<void>("push", ps[i]);
            withError.call<void>("push", r[i].mean);
            withError.call<void>("push", r[i].error);
            named.call<void>("push", withError);
        }
        result.set("curve", rows);
        result.set("curveRows", named);
        return result;
    }

    std::string curveSvg(int points) const {
        const std::vector<Estimate> r = estimates(points);
        return spanningCurveSvg(curvePairs(r, points), n, static_cast<std::int64_t>(counts.size()),
                                curveErrors(r));
    }

    val trialCounts() const { return view(counts); }

private:
    int n;
    std::uint64_t seed;
    TrialRunner runner;

    // The sides the page's grid takes (its trials need less than the grid's structures).
    static int sideOf(double side) {
        const std::optional<int> n = wholeInt(side);
        if (!n || *n < 1 || *n > maxSide) {
            raise(limits::refusal("N", "a whole number from 1 to " + std::to_string(maxSide),
                                  shownNumber(side)));
        }
        return *n;
    }
    std::vector<int> counts;
    double seconds = 0;

    std::vector<Estimate> estimates(int points) const {
        return curveEstimates(counts, static_cast<std::int64_t>(n) * n, points);
    }
};

}  // namespace page
