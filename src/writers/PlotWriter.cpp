#include "writers/Writers.h"

#include "base/KnownThresholds.h"
#include "engine/Lattice.h"
#include "report/RunDescription.h"
#include "writers/SvgPlot.h"

#include <algorithm>
#include <string>

namespace stats {

namespace {

// "400 trials", or with trials per size "1000 to 4000 trials".
std::string trialsText(const std::vector<SizeRun>& runs) {
    std::int64_t fewest = runs.front().counts.trials();
    std::int64_t most = fewest;
    for (const SizeRun& run : runs) {
        fewest = std::min(fewest, run.counts.trials());
        most = std::max(most, run.counts.trials());
    }
    return (fewest == most ? "" : std::to_string(fewest) + " to ") + std::to_string(most) +
           (most == 1 ? " trial" : " trials");
}

// The plot of several sizes, or of the torus or the observables: panels of curves.
std::string studySvg(const RunDescription& description, const std::vector<SizeRun>& runs) {
    std::vector<PlotPanel> panels;
    const bool periodic = description.boundary == Boundary::periodic;
    auto label = [&description](int n, const char* what) {
        return gridLabel(description.lattice, widthOf(description, n), n, " \u00d7 ") + what;
    };
    if (description.curve && description.directions) {
        // Each size's colour in both panels; the second direction of each pair dashed.
        PlotPanel spanning{"spanning R top to bottom (solid), R_lr left to right (dashed)", {}};
        PlotPanel combined{"spanning R_e either way (solid), R_b both ways (dashed)", {}};
        for (std::size_t i = 0; i < runs.size(); ++i) {
            const DirectionsCurve& d = runs[i].directions;
            const int n = runs[i].n;
            const int colour = static_cast<int>(i);
            spanning.series.push_back(
                curveSeries(label(n, ", R"), d.p, d.topBottom, d.topBottomError, colour));
            spanning.series.push_back(
                curveSeries(label(n, ", R_lr"), d.p, d.leftRight, d.leftRightError, colour, true));
            combined.series.push_back(
                curveSeries(label(n, ", R_e"), d.p, d.either, d.eitherError, colour));
            combined.series.push_back(
                curveSeries(label(n, ", R_b"), d.p, d.both, d.bothError, colour, true));
        }
        panels.push_back(spanning);
        panels.push_back(combined);
    } else if (description.curve) {
        PlotPanel panel{periodic ? description.exact
                                       ? "wrapping probability R_e, R_b (dashed)"
                                       : "wrapping probability R_e (solid), R_b (dashed)"
                                 : "spanning probability R(p)",
                        {}};
        for (std::size_t i = 0; i < runs.size(); ++i) {
            const SizeRun& run = runs[i];
            const int colour = static_cast<int>(i);
            // With --exact the trials' curve is dots beside the exact one.
            const bool exact = run.exact.has_value();
            if (periodic) {
                const WrappingCurve& w = run.wrapping;
                PlotSeries either =
                    curveSeries(label(run.n, exact ? ", R_e, Monte Carlo" : ", R_e"), w.p, w.either,
                                w.eitherError, colour);
                either.markers = exact;
                panel.series.push_back(std::move(either));
                if (exact) {
                    panel.series.push_back(
                        {label(run.n, ", R_e, exact"), run.exactCurve, colour, false, false, {}});
                }
                panel.series.push_back(
                    curveSeries(label(run.n, ", R_b"), w.p, w.both, w.bothError, colour, true));
            } else {
                panel.series.push_back({label(run.n, exact ? ", Monte Carlo" : ""), run.curve,
                                        colour, false, exact, run.curveError});
                if (exact) {
                    panel.series.push_back(
                        {label(run.n, ", exact"), run.exactCurve, colour, false, false, {}});
                }
            }
        }
        panels.push_back(panel);
    }
    if (description.observables) {
        PlotPanel largest{"P, fraction of sites in the largest cluster", {}};
        PlotPanel chi{"chi, mean size of the other clusters", {}};
        for (std::size_t i = 0; i < runs.size(); ++i) {
            const StudyResult& r = runs[i].result;
            const int colour = static_cast<int>(i);
            largest.series.push_back(curveSeries(label(runs[i].n, ""), r.p, r.largest, colour));
            chi.series.push_back(curveSeries(label(runs[i].n, ""), r.p, r.chi, colour));
        }
        panels.push_back(largest);
        panels.push_back(chi);
    }
    std::string title = description.model == Model::bond ? "Bond percolation" : "Site percolation";
    if (description.lattice != LatticeKind::square) {
        title += std::string(" on the ") + limits::latticeName(description.lattice) + " lattice";
    }
    title += periodic
                 ? (description.lattice != LatticeKind::square ? ", torus, " : " on the torus, ")
                 : ", ";
    return curvesSvg(title + trialsText(runs) + " a size", panels,
                     knownThreshold(description.lattice, description.model));
}

}  // namespace

std::string plotSvg(const RunDescription& description, const Report& report) {
    const bool plain = description.sizes.size() == 1 && description.boundary == Boundary::open &&
                       !description.observables && !description.exact &&
                       description.lattice == LatticeKind::square &&
                       description.model == Model::site && !onRectangle(description);
    return plain ? spanningCurveSvg(report.sizes.front().curve, description.n,
                                    report.sizes.front().counts.trials(),
                                    report.sizes.front().curveError)
                 : studySvg(description, report.sizes);
}

}  // namespace stats
