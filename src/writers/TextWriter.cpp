#include "writers/Writers.h"

#include "arguments/Limits.h"
#include "report/RunDescription.h"
#include "writers/ClusterWriter.h"
#include "writers/EstimateText.h"

#include <cmath>
#include <iomanip>
#include <ostream>
#include <sstream>
#include <string>

namespace stats {

namespace {

std::string signedDecimals(double v, int decimals) {
    return (v >= 0 ? "+" : "") + fixedDecimals(v, decimals);
}

// "+0.000123 (+0.41 standard errors)": the trials' mean less the exact one.
std::string differenceInErrors(const ThresholdSummary& s, const ExactFigures& exact,
                               std::int64_t trials) {
    const double difference = s.mean - exact.meanThreshold;
    std::string text = signedDecimals(difference, 6);
    if (s.stddev && *s.stddev > 0) {
        const double error = *s.stddev / std::sqrt(static_cast<double>(trials));
        text += " (" + signedDecimals(difference / error, 2) + " standard errors)";
    }
    return text;
}

// A trial's value at p lies in [0, 1] with mean R(p), so its variance is at most R(1 - R): the
// trials' R less the exact one in standard errors of the mean, "-" where R is 0 or 1.
std::string inErrors(double r, double exact, std::int64_t trials) {
    const double error = std::sqrt(exact * (1 - exact) / static_cast<double>(trials));
    return error > 0 ? signedDecimals((r - exact) / error, 2) : std::string("-");
}

void sizeText(std::ostream& out, const RunDescription& description, const Report& report,
              const SizeRun& run) {
    const int decimals = pDecimals(description.pAsked);
    const auto pText = [decimals](double p) { return fixedDecimals(p, decimals); };
    const std::optional<int>& ranks = report.ranks;
    auto row = [&](const char* label, const std::string& value) {
        out << std::left << std::setw(19) << label << value << '\n';
    };
    const bool periodic = description.boundary == Boundary::periodic;
    const ThresholdSummary& summary = run.summary;
    row("grid", gridName(description, run.n) + (periodic ? ", periodic" : ""));
    if (description.lattice != LatticeKind::square || description.model != Model::site) {
        row("lattice", std::string(limits::latticeName(description.lattice)) + ", " +
                           limits::modelName(description.model) + " percolation");
    }
    const std::int64_t trials = run.counts.trials();
    row("trials", std::to_string(trials));
    if (description.firstTrial != 0) {
        row("first trial", std::to_string(description.firstTrial));
    }
    row("seed", std::to_string(description.seed));
    if (!run.ranges.empty()) {
        std::string ranges;
        for (const TrialRange& r : run.ranges) {
            ranges += (ranges.empty() ? "" : ", ") + std::to_string(r.first) + "-" +
                      std::to_string(r.first + static_cast<std::uint64_t>(r.count) - 1);
        }
        row(run.ranges.size() == 1 ? "range" : "ranges", ranges);
    }
    // The mean and its interval to the place of its standard error's second digit.
    const int meanPlace = meanDecimals(summary);
    if (periodic) {
        // A finite torus's mean, not an estimate of p_c: that is --estimate-pc's.
        out << "mean fraction open at first wrap  " << fixedDecimals(summary.mean, meanPlace)
            << '\n';
    } else {
        row("mean threshold", fixedDecimals(summary.mean, meanPlace));
    }
    row("std deviation",
        summary.stddev ? fixedDecimals(*summary.stddev, 6) : "not available (one trial)");
    row("95% confidence", summary.ci95 ? fixedDecimals(summary.ci95->first, meanPlace) + " to " +
                                             fixedDecimals(summary.ci95->second, meanPlace)
                                       : "not available (one trial)");
    if (description.directions) {
        // Each mean with its standard error: the sample deviation over the root of the trials.
        const auto mean = [&](const ThresholdSummary& s) {
            if (!s.stddev) {
                return fixedDecimals(s.mean, 6);
            }
            return withError({s.mean, *s.stddev / std::sqrt(static_cast<double>(trials))});
        };
        row("mean left-right", mean(*run.leftRight));
        row("mean either way", mean(*run.either));
        row("mean both ways", mean(*run.both));
    }
    if (run.exact) {
        row("exact mean", fixedDecimals(run.exact->meanThreshold, 6) + ", Monte Carlo " +
                              differenceInErrors(summary, *run.exact, trials));
        row("exact deviation", fixedDecimals(run.exact->stddev, 6));
    }
    row("elapsed", fixedDecimals(run.seconds, 3) + " s");
    row("trials per second",
        run.seconds > 0 ? fixedDecimals(static_cast<double>(trials) / run.seconds, 1) : "-");
    row("threads", std::to_string(run.threads));
    if (ranks) {
        row("ranks", std::to_string(*ranks));
    }
    if (description.curve && description.directions) {
        const DirectionsCurve& d = run.directions;
        out << "\np         R(p)      error     R_lr      error     R_e       error     R_b       "
               "error\n";
        for (std::size_t i = 0; i < d.p.size(); ++i) {
            out << pText(d.p[i]);
            for (const auto* column :
                 {&d.topBottom, &d.topBottomError, &d.leftRight, &d.leftRightError, &d.either,
                  &d.eitherError, &d.both, &d.bothError}) {
                out << "  " << fixedDecimals((*column)[i], 6);
            }
            out << '\n';
        }
    }
    if (description.curve && !periodic && !run.exact && !description.directions) {
        out << "\np         R(p)      error\n";
        for (std::size_t i = 0; i < run.curve.size(); ++i) {
            out << pText(run.curve[i].first) << "  " << fixedDecimals(run.curve[i].second, 6)
                << "  " << fixedDecimals(run.curveError[i], 6) << '\n';
        }
    }
    if (description.curve && !periodic && run.exact) {
        out << "\np         R(p)      exact     difference in standard errors\n";
        for (std::size_t i = 0; i < run.curve.size(); ++i) {
            const double r = run.curve[i].second;
            const double exact = run.exactCurve[i].second;
            out << pText(run.curve[i].first) << "  " << fixedDecimals(r, 6) << "  "
                << fixedDecimals(exact, 6) << "  " << inErrors(r, exact, trials) << '\n';
        }
    }
    if (description.curve && periodic) {
        const WrappingCurve& w = run.wrapping;
        out << "\np         R_h       error     R_v       error     R_e       error     R_b       "
               "error"
            << (run.exact ? "     exact R_e difference in standard errors\n" : "\n");
        for (std::size_t i = 0; i < w.p.size(); ++i) {
            out << pText(w.p[i]);
            for (const auto* column :
                 {&w.horizontal, &w.horizontalError, &w.vertical, &w.verticalError, &w.either,
                  &w.eitherError, &w.both, &w.bothError}) {
                out << "  " << fixedDecimals((*column)[i], 6);
            }
            if (run.exact) {
                out << "  " << fixedDecimals(run.exactCurve[i].second, 6) << "  "
                    << inErrors(w.either[i], run.exactCurve[i].second, trials);
            }
            out << '\n';
        }
    }
    if (description.observables) {
        const StudyResult& r = run.result;
        out << "\np         P         error     chi            error\n";
        for (std::size_t i = 0; i < r.p.size(); ++i) {
            out << pText(r.p[i]) << "  " << fixedDecimals(r.largest[i].mean, 6) << "  "
                << fixedDecimals(r.largest[i].error, 6) << "  " << std::left << std::setw(13)
                << fixedDecimals(r.chi[i].mean, 6) << "  " << fixedDecimals(r.chi[i].error, 6)
                << '\n';
        }
    }
    if (description.clusterSizes) {
        writeClusterText(out, run);
    }
}

void printEstimateText(std::ostream& out, const ThresholdEstimate& e) {
    const EstimateText text = estimateText(e);
    out << '\n';
    for (const std::string& line : text.heading) {
        out << line << '\n';
    }
    out << (e.sizeCrossings ? "      N      crossing         error\n"
                            : "      N      crossing         error      residual  in errors\n");
    const int widths[] = {7, 14, 14, 14, 11};
    for (const std::vector<std::string>& row : text.rows) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            out << std::right << std::setw(widths[i]) << row[i];
        }
        out << '\n';
    }
    for (const EstimateLine& line : text.lines) {
        out << std::left << std::setw(static_cast<int>(line.width)) << line.label << line.value
            << '\n';
    }
}

}  // namespace

void writeSizeText(std::ostream& out, const RunDescription& description, const Report& report,
                   std::size_t i) {
    out << (i == 0 ? "" : "\n");
    sizeText(out, description, report, report.sizes[i]);
}

void writeEndText(std::ostream& out, const Report& report) {
    if (report.estimate) {
        printEstimateText(out, *report.estimate);
    }
    if (report.fractalDimension) {
        writeFractalDimensionText(out, *report.fractalDimension);
    }
}

void writeText(std::ostream& out, const RunDescription& description, const Report& report) {
    for (std::size_t i = 0; i < report.sizes.size(); ++i) {
        writeSizeText(out, description, report, i);
    }
    writeEndText(out, report);
}

void writeCostText(std::ostream& out, const RunDescription& description, const CostReport& report) {
    out << "cost growth        compareCount per opened cell, " << description.trials
        << (description.trials == 1 ? " trial" : " trials") << " a size, seed " << description.seed
        << ", " << report.threads << (report.threads == 1 ? " thread" : " threads") << '\n';
    for (const CostSeries& series : report.series) {
        out << '\n' << (series.compression ? "with compression" : "without compression") << '\n';
        out << "      N        cells    cost/cell   ratio  longest path    ms/trial\n";
        for (std::size_t i = 0; i < series.sizes.size(); ++i) {
            const CostSize& size = series.sizes[i];
            const std::optional<double> ratio = costRatio(series, i);
            out << std::right << std::setw(7) << size.n << std::setw(13)
                << static_cast<std::int64_t>(size.n) * size.n << std::setw(13)
                << fixedDecimals(size.costPerCell, 3) << std::setw(8)
                << (ratio ? fixedDecimals(*ratio, 2) : "-") << std::setw(14)
                << fixedDecimals(size.longestPath, 1) << std::setw(12)
                << fixedDecimals(size.secondsPerTrial * 1000, 3) << '\n';
        }
        if (series.stoppedAt) {
            out << "stopped at N = " << *series.stoppedAt << ": a trial took longer than "
                << description.budget << " s (--budget)\n";
        }
        const std::optional<double> b = fittedExponent(series.sizes);
        out << "fitted exponent    "
            << (b ? fixedDecimals(*b, 3) + " (cost per opened cell ~ cells^b)"
                  : std::string("not available (fewer than two sizes)"))
            << '\n';
    }
    out << "\nelapsed            " << fixedDecimals(report.seconds, 3) << " s\n";
}

}  // namespace stats
