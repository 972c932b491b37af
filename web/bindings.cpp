// The page's view of the library. Arguments arrive validated by the page; seeds and trial
// numbers come as decimal text because they need all 64 bits.
#include "GridSession.h"

#include "explorer/SvgPlot.h"
#include "explorer/ThresholdStatistics.h"
#include "explorer/ThresholdTrials.h"

#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <charconv>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using emscripten::val;

std::uint64_t wholeNumber(const std::string& text) {
    std::uint64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

template <typename T>
val view(const std::vector<T>& values) {
    return val(emscripten::typed_memory_view(values.size(), values.data()));
}

class PageGrid {
public:
    PageGrid(int n, bool compression, const std::string& seed, const std::string& trial)
        : session(n, compression, wholeNumber(seed), wholeNumber(trial)) {}

    int size() const { return session.size(); }
    bool compression() const { return session.compression(); }
    void setCompression(bool on) { session.setCompression(on); }
    bool open(int row, int col) { return session.open(row, col); }
    int step() { return session.step(); }
    int fillTo(int target) { return session.fillTo(target); }
    bool percolates() const { return session.percolates(); }
    int percolatedAt() const { return session.percolatedAt(); }

    int openSites() const { return grid().openCount; }
    int groups() const { return grid().uf.countGroups(); }
    int largestGroup() const { return grid().uf.largestGroup(); }
    int longestPath() const { return grid().uf.longestPathUF(); }
    // Exact as doubles up to 2^53, far beyond what a page can do.
    double compareCount() const { return static_cast<double>(grid().uf.compareCount); }
    double accessCount() const { return static_cast<double>(grid().uf.accessCount); }
    int topElement() const { return grid().topUF; }
    int bottomElement() const { return grid().bottomUF; }

    // Views into the module's memory: valid until the next call that may allocate.
    val states() {
        const std::vector<GridSession::State>& s = session.states();
        return val(emscripten::typed_memory_view(s.size(),
                                                 reinterpret_cast<const std::uint8_t*>(s.data())));
    }
    val parents() const { return view(grid().uf.parents); }

private:
    GridSession session;

    const Percolation& grid() const { return session.percolation(); }
};

// The explorer's trials 0, 1, 2, ... of one seed, run a batch at a time, with the summary and
// the curve exactly as percolation-stats prints them.
class ExplorerRun {
public:
    ExplorerRun(int n, const std::string& seed) : n(n), seed(wholeNumber(seed)), runner(n) {}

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

    // p and R(p) at `points` evenly spaced p, each formatted as the text output prints them.
    val curve(int points) const {
        val rows = val::array();
        for (const auto& [p, r] : spanningCurve(counts, n, points)) {
            val row = val::array();
            row.call<void>("push", fixedDecimals(p, 6));
            row.call<void>("push", fixedDecimals(r, 6));
            rows.call<void>("push", row);
        }
        return rows;
    }

    std::string curveSvg(int points) const {
        return spanningCurveSvg(spanningCurve(counts, n, points), n,
                                static_cast<std::int64_t>(counts.size()));
    }

    val trialCounts() const { return view(counts); }

private:
    int n;
    std::uint64_t seed;
    TrialRunner runner;
    std::vector<int> counts;
    double seconds = 0;
};

}  // namespace

EMSCRIPTEN_BINDINGS(percolation) {
    using emscripten::class_;
    emscripten::constant("maxDim", Percolation::maxDim);
    class_<PageGrid>("PageGrid")
        .constructor<int, bool, const std::string&, const std::string&>()
        .function("size", &PageGrid::size)
        .function("compression", &PageGrid::compression)
        .function("setCompression", &PageGrid::setCompression)
        .function("open", &PageGrid::open)
        .function("step", &PageGrid::step)
        .function("fillTo", &PageGrid::fillTo)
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
        .function("parents", &PageGrid::parents);
    class_<ExplorerRun>("ExplorerRun")
        .constructor<int, const std::string&>()
        .function("run", &ExplorerRun::run)
        .function("done", &ExplorerRun::done)
        .function("elapsed", &ExplorerRun::elapsed)
        .function("summary", &ExplorerRun::summary)
        .function("curve", &ExplorerRun::curve)
        .function("curveSvg", &ExplorerRun::curveSvg)
        .function("trialCounts", &ExplorerRun::trialCounts);
}
