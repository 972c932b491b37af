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

// The explorer's study of several sizes on the torus, with the observables or on another lattice
// or model, run a batch of trials at a time with the figures exactly as percolation-stats prints
// them for the whole run. Each trial's observables are kept, so that the running figures sum
// them as one run would. The lattice, model and sizes are checked against the command line's
// limits, and the memory a trial needs against what the module can hold.
class StudyRun {
public:
    StudyRun(const val& sizes, const std::string& seed, bool periodic, bool observables,
             double points)
        : StudyRun(sizes, seed, periodic, observables, points, "square", "site") {}

    StudyRun(const val& sizes, const std::string& seed, bool periodic, bool observables,
             double points, const std::string& latticeName, const std::string& modelName)
        : StudyRun(sizes, seed, periodic, observables, points, latticeName, modelName,
                   val::array()) {}

    // With pValues (not empty), the curves and observables at those p instead of the points'
    // grid, as percolation-stats --p.
    StudyRun(const val& sizes, const std::string& seed, bool periodic, bool observables,
             double pointsAsked, const std::string& latticeName, const std::string& modelName,
             const val& pValues)
        : periodic(periodic), observables(observables) {
        if (const auto refused = seedRefusal(seed)) {
            problem = *refused;
            return;
        }
        this->seed = *limits::checkSeed(seed);
        const auto kind = limits::checkLattice(latticeName);
        const auto opened = limits::checkModel(modelName);
        if (!kind || !opened) {
            problem =
                kind ? limits::refusal("the model", limits::acceptedModel, quoted(modelName))
                     : limits::refusal("the lattice", limits::acceptedLattice, quoted(latticeName));
            return;
        }
        lattice = *kind;
        model = *opened;
        if (!val::global("Array").call<bool>("isArray", sizes) ||
            sizes["length"].as<std::size_t>() == 0 || sizes["length"].as<std::size_t>() > 16) {
            problem = "the sizes are not a list of 1 to 16 sizes";
            return;
        }
        const std::optional<int> wholePoints = wholeInt(pointsAsked);
        if (!wholePoints || !limits::points.holds(*wholePoints)) {
            problem =
                limits::refusal("the points", limits::points.accepted(), shownNumber(pointsAsked));
            return;
        }
        points = *wholePoints;
        if (!val::global("Array").call<bool>("isArray", pValues)) {
            problem = "the p values are not a list";
            return;
        }
        asked = emscripten::vecFromJSArray<double>(pValues);
        const auto outside =
            std::find_if(asked.begin(), asked.end(), [](double p) { return !(p >= 0 && p <= 1); });
        if (outside != asked.end()) {
            problem = limits::refusal("the p values", limits::acceptedPNumbers,
                                      val(*outside).call<std::string>("toString"));
            return;
        }
        if (asked.size() > maxPagePValues) {
            problem = tooManyPValues(asked.size());
            return;
        }
        ps = asked.empty() ? evenGrid(points) : asked;
        std::vector<int> sides;
        for (const double side : emscripten::vecFromJSArray<double>(sizes)) {
            const std::optional<int> whole = wholeInt(side);
            if (!whole) {
                problem = sizeProblem(0, shownNumber(side));
                return;
            }
            sides.push_back(*whole);
        }
        if (const auto repeated = limits::repeatedSize(sides)) {
            problem = limits::repeatedSizeRefusal("the sizes", sides, *repeated);
            return;
        }
        for (const int n : sides) {
            problem = sizeProblem(n);
            if (!problem.empty()) {
                return;
            }
            runs.push_back({n, {}, 0, false});
        }
    }

    // "" when the settings were ones the study can run.
    std::string error() const { return problem; }

    // Runs `count` more trials of size `index`; false (and nothing run) for a bad index or
    // count, or for more kept values than the module should hold.
    bool run(int index, int count) {
        if (!problem.empty() || !has(index) || count < 1) {
            return false;
        }
        Size& size = runs[static_cast<std::size_t>(index)];
        const auto have = static_cast<std::int64_t>(size.result.spans.size());
        if (observables &&
            static_cast<std::uint64_t>(have + count) * ps.size() * 2 * sizeof(double) >
                maxKeptBytes) {
            return false;
        }
        StudySettings settings;
        settings.n = size.n;
        settings.trials = count;
        settings.seed = seed;
        settings.boundary = periodic ? Boundary::periodic : Boundary::open;
        settings.observables = observables;
        settings.points = points;
        settings.firstTrial = static_cast<std::uint64_t>(have);
        settings.keepTrialValues = observables;
        settings.lattice = lattice;
        settings.model = model;
        settings.at = asked;
        const auto start = std::chrono::steady_clock::now();
        try {
            StudyResult part = runStudy(settings);
            StudyResult& into = size.result;
            appendTrials(into, part);
            // Summed when asked for, not after every batch.
            size.stale = observables;
        } catch (const std::exception&) {
            return false;
        }
        size.seconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return true;
    }

    int done(int index) const {
        return has(index) ? static_cast<int>(raw(index).result.spans.size()) : 0;
    }
    double elapsed(int index) const { return has(index) ? raw(index).seconds : 0; }
    // The sites (or bonds) a trial of size `index` opens, what its counts are out of.
    double elements(int index) const {
        return has(index) ? static_cast<double>(elementsOf(raw(index).n)) : 0;
    }

    // As ExplorerRun::summary: on the torus, of the first wrap either way.
    val summary(int index) const {
        val result = val::object();
        if (done(index) == 0) {
            return result;
        }
        const Size& size = raw(index);
        const ThresholdSummary s = summarize(size.result.spans, size.n, elementsOf(size.n));
        // As the command's text: the mean and its interval to its standard error's place.
        const int place = meanDecimals(s);
        result.set("mean", fixedDecimals(s.mean, place));
        result.set("stddev", s.stddev ? fixedDecimals(*s.stddev, 6) : std::string());
        result.set("ci95", s.ci95 ? fixedDecimals(s.ci95->first, place) + " to " +
                                        fixedDecimals(s.ci95->second, place)
                                  : std::string());
        result.set("rate", size.seconds > 0
                               ? fixedDecimals(static_cast<double>(done(index)) / size.seconds, 1)
                               : std::string("-"));
        return result;
    }

    // The figures of size `index` as numbers, for the command's JSON, and as it prints them:
    // mean, stddev, ci95; curve as rows [p, R] or, on the torus, [p, R_h, R_v, R_e, R_b];
    // curveRows the same with each R's error after it; observables as rows [p, P, error, chi,
    // error] (empty without them); text the rows with errors as the command prints them, six
    // decimals. null for a size with no trials.
    val values(int index) const {
        if (done(index) == 0) {
            return val::null();
        }
        const Size& size = at(index);
        const ThresholdSummary s = summarize(size.result.spans, size.n, elementsOf(size.n));
        val result = val::object();
        result.set("mean", s.mean);
        result.set("stddev", s.stddev ? val(*s.stddev) : val::null());
        if (s.ci95) {
            result.set("ci95", numbers({s.ci95->first, s.ci95->second}));
        } else {
            result.set("ci95", val::null());
        }
        std::vector<std::vector<double>> curve;
        std::vector<std::vector<double>> curveRows;
        if (periodic) {
            const WrappingCurve w = wrapping(size);
            for (std::size_t i = 0; i < w.p.size(); ++i) {
                curve.push_back({w.p[i], w.horizontal[i], w.vertical[i], w.either[i], w.both[i]});
                curveRows.push_back({w.p[i], w.horizontal[i], w.horizontalError[i], w.vertical[i],
                                     w.verticalError[i], w.either[i], w.eitherError[i], w.both[i],
                                     w.bothError[i]});
            }
        } else {
            const std::vector<Estimate> r = openCurve(size);
            for (std::size_t i = 0; i < r.size(); ++i) {
                curve.push_back({ps[i], r[i].mean});
                curveRows.push_back({ps[i], r[i].mean, r[i].error});
            }
        }
        std::vector<std::vector<double>> observed;
        const StudyResult& r = size.result;
        for (std::size_t i = 0; observables && i < r.p.size(); ++i) {
            observed.push_back(
                {r.p[i], r.largest[i].mean, r.largest[i].error, r.chi[i].mean, r.chi[i].error});
        }
        result.set("curve", table(curve));
        result.set("curveRows", table(curveRows));
        result.set("observables", table(observed));
        val text = val::object();
        const int decimals = pDecimals(asked);
        text.set("curve", table(curveRows, decimals));
        text.set("observables", table(observed, decimals));
        result.set("text", text);
        return result;
    }

    val trialCounts(int index) const {
        return view(has(index) ? raw(index).result.spans : noInts());
    }

    // percolation-stats --plot of the first `count` sizes, which must have run as many trials
    // each; "" otherwise.
    std::string plotSvg(int count) const {
        if (count < 1 || count > static_cast<int>(runs.size()) || done(0) == 0) {
            return {};
        }
        const bool cubic = lattice == LatticeKind::cubic;
        const auto label = [cubic](int n, const char* what) {
            const std::string side = std::to_string(n);
            return side + " \u00d7 " + side + (cubic ? " \u00d7 " + side : "") + what;
        };
        std::vector<PlotPanel> panels;
        PlotPanel curve{periodic ? "wrapping probability R_e (solid), R_b (dashed)"
                                 : "spanning probability R(p)",
                        {}};
        PlotPanel largest{"P, fraction of sites in the largest cluster", {}};
        PlotPanel chi{"chi, mean size of the other clusters", {}};
        int fewest = done(0);
        int most = done(0);
        for (int i = 0; i < count; ++i) {
            if (done(i) == 0) {
                return {};
            }
            fewest = std::min(fewest, done(i));
            most = std::max(most, done(i));
            const Size& size = at(i);
            if (periodic) {
                const WrappingCurve w = wrapping(size);
                curve.series.push_back(
                    curveSeries(label(size.n, ", R_e"), w.p, w.either, w.eitherError, i));
                curve.series.push_back(
                    curveSeries(label(size.n, ", R_b"), w.p, w.both, w.bothError, i, true));
            } else {
                const std::vector<Estimate> r = openCurve(size);
                std::vector<std::pair<double, double>> pairs;
                pairs.reserve(r.size());
                for (std::size_t k = 0; k < r.size(); ++k) {
                    pairs.emplace_back(ps[k], r[k].mean);
                }
                curve.series.push_back(
                    {label(size.n, ""), std::move(pairs), i, false, false, curveErrors(r)});
            }
            const StudyResult& r = size.result;
            largest.series.push_back(curveSeries(label(size.n, ""), r.p, r.largest, i));
            chi.series.push_back(curveSeries(label(size.n, ""), r.p, r.chi, i));
        }
        panels.push_back(curve);
        if (observables) {
            panels.push_back(largest);
            panels.push_back(chi);
        }
        const bool squareSites = lattice == LatticeKind::square && model == Model::site;
        if (count == 1 && !periodic && !observables && squareSites) {
            return spanningCurveSvg(curve.series[0].points, at(0).n, done(0),
                                    curve.series[0].errors);
        }
        // As percolation-stats titles it.
        std::string title = model == Model::bond ? "Bond percolation" : "Site percolation";
        if (lattice != LatticeKind::square) {
            title += std::string(" on the ") + limits::latticeName(lattice) + " lattice";
        }
        title +=
            periodic ? (lattice != LatticeKind::square ? ", torus, " : " on the torus, ") : ", ";
        // "400 trials", or with trials per size "1000 to 4000 trials", as the command's title.
        const std::string trials = (fewest == most ? "" : std::to_string(fewest) + " to ") +
                                   std::to_string(most) + (most == 1 ? " trial" : " trials");
        return curvesSvg(title + trials + " a size", panels, knownThreshold(lattice, model));
    }

    // percolation-stats --estimate-pc of the sizes that ran, on the torus, with --fit-correction
    // when withCorrection: null unless there are two or more (three with the correction). The
    // estimate's numbers as the command's JSON writes them (json), and its text as the command
    // prints it, cut into the table's cells: heading (lines), rows (N, crossing, error, and at a
    // known R the residual and the residual in errors) and lines ({ label, value
    // }: the estimate, the fit, the checks and the warning).
    val estimate(int groups, bool withCorrection) const {
        std::vector<std::pair<int, const StudyResult*>> sizes;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            if (done(static_cast<int>(i)) > 0) {
                sizes.emplace_back(runs[i].n, &runs[i].result);
            }
        }
        if (!problem.empty() || !periodic || sizes.size() < (withCorrection ? 3U : 2U) ||
            !limits::jackknifeGroups.holds(groups) ||
            (withCorrection && limits::fitCorrectionRefusal(lattice))) {
            return val::null();
        }
        const ThresholdEstimate e = estimateOnTorus(lattice, model, sizes, groups, withCorrection);
        const EstimateText text = estimateText(e);
        val result = val::object();
        result.set("sizeCrossings", e.sizeCrossings);
        result.set("json", estimateJson(e).dump());
        val heading = val::array();
        for (const std::string& line : text.heading) {
            heading.call<void>("push", line);
        }
        result.set("heading", heading);
        val rows = val::array();
        for (const std::vector<std::string>& row : text.rows) {
            val cells = val::array();
            for (const std::string& cell : row) {
                cells.call<void>("push", cell);
            }
            rows.call<void>("push", cells);
        }
        result.set("rows", rows);
        val lines = val::array();
        for (const EstimateLine& line : text.lines) {
            val item = val::object();
            item.set("label", line.label);
            item.set("value", line.value);
            lines.call<void>("push", item);
        }
        result.set("lines", lines);
        return result;
    }

private:
    struct Size {
        int n;
        mutable StudyResult result;
        double seconds;
        mutable bool stale;
    };
    // The kept observables of every trial: 40 000 trials at 401 points.
    static constexpr std::uint64_t maxKeptBytes = std::uint64_t{256} << 20;
    // A trial's structures, within the module's 2 GB beside the page's other work.
    static constexpr std::uint64_t maxTrialBytes = std::uint64_t{1} << 30;

    std::uint64_t seed = 0;
    bool periodic;
    bool observables;
    int points = 0;
    std::vector<double> asked;  // the p values asked, if any
    std::vector<double> ps;     // those, or the points' grid
    LatticeKind lattice = LatticeKind::square;
    Model model = Model::site;
    std::vector<Size> runs;
    std::string problem;

    Boundary boundary() const { return periodic ? Boundary::periodic : Boundary::open; }
    std::int64_t elementsOf(int n) const { return elementCount(lattice, model, boundary(), n); }

    // Why size n cannot run ("" when it can): the sides the command line takes on the lattice,
    // then the memory of one trial.
    // `shown` in place of n for a size that is not a whole number.
    std::string sizeProblem(int n, const std::string& notWhole = "") const {
        const limits::Whole<int> sides = limits::latticeSide(lattice, model);
        const std::string shown = notWhole.empty() ? std::to_string(n) : notWhole;
        if (!notWhole.empty() || !sides.holds(n)) {
            return limits::refusal(std::string("a size on the ") + limits::latticeName(lattice) +
                                       " lattice (" + limits::modelName(model) + ")",
                                   sides.accepted(), shown);
        }
        if (limits::latticeSideRefusal(lattice, model, boundary(), n)) {
            return limits::refusal("a size on the honeycomb torus",
                                   limits::acceptedHoneycombTorusSide, shown);
        }
        std::uint64_t bytes = studyTrialBytes(n, boundary(), lattice, model);
        if (observables) {
            bytes += 2 * observablesBytes(n, ps, lattice, model);
        }
        if (bytes > maxTrialBytes) {
            return "a trial of size " + shown + " needs " + stats::gibibytes(bytes) +
                   ", more than the page's " + stats::gibibytes(maxTrialBytes);
        }
        return {};
    }

    bool has(int index) const { return index >= 0 && index < static_cast<int>(runs.size()); }
    // R_h, R_v, R_e and R_b with their errors, as the command computes them on the torus.
    WrappingCurve wrapping(const Size& size) const {
        return wrappingCurve(size.result, size.n, ps, nullptr, elementsOf(size.n));
    }
    // R(p) with its error at the p, as the command's curve on open boundaries.
    std::vector<Estimate> openCurve(const Size& size) const {
        std::vector<int> sorted = size.result.spans;
        std::sort(sorted.begin(), sorted.end());
        return convolvedCurve(sorted, elementsOf(size.n), ps);
    }
    const Size& raw(int index) const { return runs[static_cast<std::size_t>(index)]; }
    // With the observables summed over every trial so far.
    const Size& at(int index) const {
        const Size& size = raw(index);
        if (size.stale) {
            const auto trials = static_cast<std::int64_t>(size.result.spans.size());
            if (asked.empty()) {
                observablesFromTrials(size.result, trials, points);
            } else {
                observablesFromTrials(size.result, trials, asked);
            }
            size.stale = false;
        }
        return size;
    }

    static val numbers(const std::vector<double>& values) {
        val row = val::array();
        for (const double v : values) {
            row.call<void>("push", v);
        }
        return row;
    }
    // The rows as numbers, or with pDecimals > 0 as the command prints them: p with that many
    // decimals, the rest with six.
    static val table(const std::vector<std::vector<double>>& rows, int pDecimals = 0) {
        val result = val::array();
        for (const std::vector<double>& row : rows) {
            if (pDecimals == 0) {
                result.call<void>("push", numbers(row));
                continue;
            }
            val cells = val::array();
            for (std::size_t i = 0; i < row.size(); ++i) {
                cells.call<void>("push", fixedDecimals(row[i], i == 0 ? pDecimals : 6));
            }
            result.call<void>("push", cells);
        }
        return result;
    }
};

}  // namespace page
