// The page's view of the library. The page validates its fields; what reaches C++ is checked
// again here: a constructor given a bad seed, trial or size raises a RangeError with the
// command's own refusal, a bad study keeps its refusal for error(), and a bad call on a good
// object answers (false, 0) rather than breaking the module. Seeds and trial numbers come as
// decimal text because they need all 64 bits.
#include "GridSession.h"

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

namespace {

using emscripten::val;

// Text as a refusal shows it: quoted, and cut short.
std::string quoted(const std::string& text) {
    return "'" + text.substr(0, 40) + (text.size() > 40 ? "...'" : "'");
}

// A refusal raised in the page as a JavaScript RangeError: this build does not catch C++
// exceptions, so one thrown would reach the page as a bare number.
[[noreturn]] void raise(const std::string& message) {
    val::global("RangeError").new_(message).throw_();
}

std::optional<std::string> seedRefusal(const std::string& text) {
    if (limits::checkSeed(text)) {
        return std::nullopt;
    }
    return limits::refusal("the seed", limits::seed.accepted(), quoted(text));
}

// The seed or trial index of decimal text, or the command's refusal raised.
std::uint64_t seedOf(const std::string& text) {
    if (const auto refused = seedRefusal(text)) {
        raise(*refused);
    }
    return *limits::checkSeed(text);
}
std::uint64_t trialOf(const std::string& text) {
    const auto value = limits::trialIndex.read(text);
    if (!value) {
        raise(limits::refusal("the trial", limits::trialIndex.accepted(), quoted(text)));
    }
    return *value;
}

template <typename T>
val view(const std::vector<T>& values) {
    return val(emscripten::typed_memory_view(values.size(), values.data()));
}

// R(p) with its standard error at `points` evenly spaced p, as percolation-stats computes its
// curve from the trials' counts out of `elements`.
std::vector<Estimate> curveEstimates(const std::vector<int>& counts, std::int64_t elements,
                                     int points) {
    std::vector<int> sorted = counts;
    std::sort(sorted.begin(), sorted.end());
    return convolvedCurve(sorted, elements, evenGrid(std::max(points, 2)));
}

std::vector<std::pair<double, double>> curvePairs(const std::vector<Estimate>& r, int points) {
    const std::vector<double> ps = evenGrid(std::max(points, 2));
    std::vector<std::pair<double, double>> curve;
    curve.reserve(r.size());
    for (std::size_t i = 0; i < r.size(); ++i) {
        curve.emplace_back(ps[i], r[i].mean);
    }
    return curve;
}

std::vector<double> curveErrors(const std::vector<Estimate>& r) {
    std::vector<double> errors;
    errors.reserve(r.size());
    for (const Estimate& e : r) {
        errors.push_back(e.error);
    }
    return errors;
}

val numberList(const std::vector<double>& values) {
    val row = val::array();
    for (const double v : values) {
        row.call<void>("push", v);
    }
    return row;
}

// The p values a page's run takes: what --p takes, though fewer of them, as each is a row of the
// page's tables.
constexpr std::size_t maxPagePValues = 1001;

// What --p accepts, with the page's most in place of the command's, so that a refusal says
// what the field takes.
std::string pageAcceptedP() {
    std::string accepted = limits::acceptedP;
    const std::string most = std::to_string(limits::maxPValues);
    return accepted.replace(accepted.rfind(most), most.size(), std::to_string(maxPagePValues));
}

std::string tooManyPValues(std::size_t count) {
    return "p values: the page takes at most " + std::to_string(maxPagePValues) + " of them, not " +
           std::to_string(count) + " (percolation-stats --p takes up to " +
           std::to_string(limits::maxPValues) + ")";
}

// The p of the page's "p values" field, read as percolation-stats --p reads them: { values } or
// { error }, the error the command's own line with the field's name and the page's most.
val checkPValues(const std::string& text) {
    val result = val::object();
    // A list longer than the page takes is refused before its values are read: a pasted
    // million of them would take seconds to read on the page's thread.
    if (text.find(':') == std::string::npos) {
        const auto listed = static_cast<std::size_t>(std::count(text.begin(), text.end(), ',')) + 1;
        if (listed > maxPagePValues) {
            result.set("error", tooManyPValues(listed));
            return result;
        }
    }
    const auto ps = limits::checkPList(text);
    if (!ps) {
        result.set("error", limits::refusal("p values", pageAcceptedP(), quoted(text)));
    } else if (ps->size() > maxPagePValues) {
        result.set("error", tooManyPValues(ps->size()));
    } else {
        result.set("values", numberList(*ps));
    }
    return result;
}

// The largest grid whose structures (about 25 bytes a cell) fit the module's 2 GB.
constexpr int maxSide = 4096;

class PageGrid {
public:
    PageGrid(int n, bool compression, const std::string& seed, const std::string& trial)
        : session(std::clamp(n, 1, maxSide), compression, seedOf(seed), trialOf(trial)) {}

    int size() const { return session.size(); }
    bool compression() const { return session.compression(); }
    void setCompression(bool on) { session.setCompression(on); }
    bool open(int row, int col) { return session.open(row, col); }
    int step() { return session.step(); }
    // Steps for at most `ms` milliseconds; see GridSession::advance.
    int advance(int count, int target, double ms, bool stopAtPercolation) {
        if (count <= 0 || !(ms >= 0)) {
            return 0;
        }
        return session.advance(count, target, GridSession::nowMs() + ms, stopAtPercolation);
    }
    // Whether k was a number of cells the grid has (and so was shown).
    bool showPrefix(int k) {
        if (k < 0 || k > session.cells()) {
            return false;
        }
        session.showPrefix(k);
        return true;
    }
    // The grid an address describes: the first k cells of the order, then `cells` (element
    // numbers) opened by hand, then step() going on from position `next`; false (and only the
    // prefix shown) if any of them is not one the grid can have.
    bool restore(int k, const val& cells, int next) {
        if (!showPrefix(k)) {
            return false;
        }
        const int total = session.cells();
        bool ok = true;
        for (const int cell : emscripten::vecFromJSArray<int>(cells)) {
            ok = cell >= 0 && cell < total &&
                 session.open(cell / session.size(), cell % session.size()) && ok;
        }
        if (next >= k && next <= total) {
            session.setNextPosition(next);
        } else {
            ok = false;
        }
        return ok;
    }
    val openings() const { return view(session.openings()); }
    int prefixLength() const { return session.prefixLength(); }
    int nextPosition() const { return session.nextPosition(); }
    bool work(double ms) { return session.work(GridSession::nowMs() + (ms >= 0 ? ms : 0)); }
    bool pictureReady() const { return session.pictureReady(); }
    bool figuresReady() const { return session.figuresReady(); }
    int countedOpenings() const { return session.countedOpenings(); }
    bool percolates() const { return session.percolates(); }
    int percolatedAt() const { return session.percolatedAt(); }
    int openSites() const { return session.openSites(); }

    // The console grid's figures, as far as it has counted the openings (0 before it is built).
    int groups() const { return built() ? grid().uf.countGroups() : 0; }
    int largestGroup() const { return built() ? grid().uf.largestGroup() : 0; }
    int longestPath() const { return built() ? grid().uf.longestPathUF() : 0; }
    // Exact as doubles up to 2^53, far beyond what a page can do.
    double compareCount() const {
        return built() ? static_cast<double>(grid().uf.compareCount) : 0;
    }
    double accessCount() const { return built() ? static_cast<double>(grid().uf.accessCount) : 0; }
    int topElement() const { return session.cells(); }
    int bottomElement() const { return session.cells() + 1; }

    // Views into the module's memory: valid until the next call that may allocate.
    val states(bool clusters) { return view(session.states(clusters)); }
    // closed (0), open (1), full (2) or spanning (3); closed outside the grid or before the
    // picture is ready.
    int cellState(int row, int col) {
        const int n = session.size();
        if (row < 0 || row >= n || col < 0 || col >= n || !session.pictureReady()) {
            return 0;
        }
        return session.stateOf(row, col);
    }
    val parents() const {
        static const std::vector<int> none;
        return view(built() ? grid().uf.parents : none);
    }

private:
    GridSession session;

    bool built() const { return session.hasPercolation(); }
    const Percolation& grid() const { return session.percolation(); }
};

// The explorer's trials 0, 1, 2, ... of one seed, run a batch at a time, with the summary and
// the curve exactly as percolation-stats prints them.
class ExplorerRun {
public:
    ExplorerRun(int n, const std::string& seed) : n(sideOf(n)), seed(seedOf(seed)), runner(n) {}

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
        result.set("mean", fixedDecimals(s.mean, 6));
        result.set("stddev", s.stddev ? fixedDecimals(*s.stddev, 6) : std::string());
        result.set("ci95", s.ci95 ? fixedDecimals(s.ci95->first, 6) + " to " +
                                        fixedDecimals(s.ci95->second, 6)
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
    static int sideOf(int n) {
        if (n < 1 || n > maxSide) {
            raise(limits::refusal("N", "a whole number from 1 to " + std::to_string(maxSide),
                                  std::to_string(n)));
        }
        return n;
    }
    std::vector<int> counts;
    double seconds = 0;

    std::vector<Estimate> estimates(int points) const {
        return curveEstimates(counts, static_cast<std::int64_t>(n) * n, points);
    }
};

// The explorer's study of several sizes on the torus, with the observables or on another lattice
// or model, run a batch of trials at a time with the figures exactly as percolation-stats prints
// them for the whole run. Each trial's observables are kept, so that the running figures sum
// them as one run would. The lattice, model and sizes are checked against the command line's
// limits, and the memory a trial needs against what the module can hold.
class StudyRun {
public:
    StudyRun(const val& sizes, const std::string& seed, bool periodic, bool observables, int points)
        : StudyRun(sizes, seed, periodic, observables, points, "square", "site") {}

    StudyRun(const val& sizes, const std::string& seed, bool periodic, bool observables, int points,
             const std::string& latticeName, const std::string& modelName)
        : StudyRun(sizes, seed, periodic, observables, points, latticeName, modelName,
                   val::array()) {}

    // With pValues (not empty), the curves and observables at those p instead of the points'
    // grid, as percolation-stats --p.
    StudyRun(const val& sizes, const std::string& seed, bool periodic, bool observables, int points,
             const std::string& latticeName, const std::string& modelName, const val& pValues)
        : periodic(periodic), observables(observables), points(points) {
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
        if (!limits::points.holds(points)) {
            problem =
                limits::refusal("the points", limits::points.accepted(), std::to_string(points));
            return;
        }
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
        const std::vector<int> sides = emscripten::vecFromJSArray<int>(sizes);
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
        result.set("mean", fixedDecimals(s.mean, 6));
        result.set("stddev", s.stddev ? fixedDecimals(*s.stddev, 6) : std::string());
        result.set("ci95", s.ci95 ? fixedDecimals(s.ci95->first, 6) + " to " +
                                        fixedDecimals(s.ci95->second, 6)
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
        static const std::vector<int> none;
        return view(has(index) ? raw(index).result.spans : none);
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
            !limits::jackknifeGroups.holds(groups)) {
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
    int points;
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
    std::string sizeProblem(int n) const {
        const limits::Whole<int> sides = limits::latticeSide(lattice, model);
        const std::string shown = std::to_string(n);
        if (!sides.holds(n)) {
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

// The exact figures shown beside the explorer's; larger sizes take the worker seconds to
// minutes and hundreds of megabytes, more than a page should spend on a comparison.
constexpr int maxPageExactSide = 10;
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

}  // namespace

EMSCRIPTEN_BINDINGS(percolation) {
    using emscripten::class_;
    emscripten::constant("maxDim", Percolation::maxDim);
    emscripten::constant("maxExactSide", maxPageExactSide);
    emscripten::function("sizesCurveSvg", &sizesCurveSvg);
    emscripten::function("exactSpanning", &exactSpanning);
    emscripten::function("overlaySvg", &overlaySvg);
    emscripten::function("jsonNumber", &jsonNumber);
    emscripten::function("checkPValues", &checkPValues);
    class_<PageGrid>("PageGrid")
        .constructor<int, bool, const std::string&, const std::string&>()
        .function("size", &PageGrid::size)
        .function("compression", &PageGrid::compression)
        .function("setCompression", &PageGrid::setCompression)
        .function("open", &PageGrid::open)
        .function("step", &PageGrid::step)
        .function("advance", &PageGrid::advance)
        .function("showPrefix", &PageGrid::showPrefix)
        .function("work", &PageGrid::work)
        .function("restore", &PageGrid::restore)
        .function("openings", &PageGrid::openings)
        .function("prefixLength", &PageGrid::prefixLength)
        .function("nextPosition", &PageGrid::nextPosition)
        .function("pictureReady", &PageGrid::pictureReady)
        .function("figuresReady", &PageGrid::figuresReady)
        .function("countedOpenings", &PageGrid::countedOpenings)
        .function("percolates", &PageGrid::percolates)
        .function("percolatedAt", &PageGrid::percolatedAt)
        .function("openSites", &PageGrid::openSites)
        .function("groups", &PageGrid::groups)
        .function("largestGroup", &PageGrid::largestGroup)
        .function("longestPath", &PageGrid::longestPath)
        .function("compareCount", &PageGrid::compareCount)
        .function("accessCount", &PageGrid::accessCount)
        .function("topElement", &PageGrid::topElement)
        .function("bottomElement", &PageGrid::bottomElement)
        .function("states", &PageGrid::states)
        .function("cellState", &PageGrid::cellState)
        .function("parents", &PageGrid::parents);
    class_<ExplorerRun>("ExplorerRun")
        .constructor<int, const std::string&>()
        .function("run", &ExplorerRun::run)
        .function("done", &ExplorerRun::done)
        .function("elapsed", &ExplorerRun::elapsed)
        .function("summary", &ExplorerRun::summary)
        .function("curve", &ExplorerRun::curve)
        .function("values", &ExplorerRun::values)
        .function("curveSvg", &ExplorerRun::curveSvg)
        .function("trialCounts", &ExplorerRun::trialCounts);
    class_<StudyRun>("StudyRun")
        .constructor<const val&, const std::string&, bool, bool, int>()
        .constructor<const val&, const std::string&, bool, bool, int, const std::string&,
                     const std::string&>()
        .constructor<const val&, const std::string&, bool, bool, int, const std::string&,
                     const std::string&, const val&>()
        .function("error", &StudyRun::error)
        .function("run", &StudyRun::run)
        .function("done", &StudyRun::done)
        .function("elapsed", &StudyRun::elapsed)
        .function("elements", &StudyRun::elements)
        .function("summary", &StudyRun::summary)
        .function("values", &StudyRun::values)
        .function("trialCounts", &StudyRun::trialCounts)
        .function("plotSvg", &StudyRun::plotSvg)
        .function("estimate", &StudyRun::estimate);
}
