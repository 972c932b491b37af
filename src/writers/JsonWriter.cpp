#include "writers/Writers.h"

#include "report/RunDescription.h"
#include "writers/ClusterWriter.h"
#include "writers/EstimateJson.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <ostream>

namespace stats {

namespace {

template <typename T>
nlohmann::ordered_json orNull(const std::optional<T>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

nlohmann::ordered_json sizeJson(const RunDescription& description, const Report& report,
                                const SizeRun& run) {
    const std::optional<int>& ranks = report.ranks;
    const ThresholdSummary& summary = run.summary;
    nlohmann::ordered_json j;
    if (description.width > 0) {
        j["width"] = description.width;
        j["height"] = run.n;
    } else {
        j["n"] = run.n;
    }
    const std::int64_t trials = run.counts.trials();
    j["trials"] = trials;
    j["seed"] = description.seed;
    j["threads"] = run.threads;
    j["mean"] = summary.mean;
    j["stddev"] = orNull(summary.stddev);
    j["ci95"] = summary.ci95 ? nlohmann::ordered_json{summary.ci95->first, summary.ci95->second}
                             : nlohmann::ordered_json(nullptr);
    j["seconds"] = run.seconds;
    if (description.directions) {
        // The means of first spanning in the other directions, as the top-bottom one's above.
        const auto summaryJson = [](const ThresholdSummary& s) {
            return nlohmann::ordered_json{
                {"mean", s.mean},
                {"stddev", orNull(s.stddev)},
                {"ci95", s.ci95 ? nlohmann::ordered_json{s.ci95->first, s.ci95->second}
                                : nlohmann::ordered_json(nullptr)}};
        };
        j["left_right"] = summaryJson(*run.leftRight);
        j["either"] = summaryJson(*run.either);
        j["both"] = summaryJson(*run.both);
    }
    // The curve's rows as arrays under "curve" (kept for one release: readers move to
    // "curve_rows"), and as objects with their errors under "curve_rows".
    if (description.curve && description.boundary == Boundary::open) {
        j["curve"] = run.curve;
        nlohmann::ordered_json rows = nlohmann::ordered_json::array();
        const DirectionsCurve& d = run.directions;
        for (std::size_t i = 0; i < run.curve.size(); ++i) {
            nlohmann::ordered_json row{{"p", run.curve[i].first},
                                       {"R", run.curve[i].second},
                                       {"R_error", run.curveError[i]}};
            if (description.directions) {
                row["R_lr"] = d.leftRight[i];
                row["R_lr_error"] = d.leftRightError[i];
                row["R_e"] = d.either[i];
                row["R_e_error"] = d.eitherError[i];
                row["R_b"] = d.both[i];
                row["R_b_error"] = d.bothError[i];
            }
            rows.push_back(row);
        }
        j["curve_rows"] = rows;
    }
    if (description.curve && description.boundary == Boundary::periodic) {
        nlohmann::ordered_json rows = nlohmann::ordered_json::array();
        nlohmann::ordered_json named = nlohmann::ordered_json::array();
        const WrappingCurve& w = run.wrapping;
        for (std::size_t i = 0; i < w.p.size(); ++i) {
            rows.push_back({w.p[i], w.horizontal[i], w.vertical[i], w.either[i], w.both[i]});
            named.push_back({{"p", w.p[i]},
                             {"R_h", w.horizontal[i]},
                             {"R_h_error", w.horizontalError[i]},
                             {"R_v", w.vertical[i]},
                             {"R_v_error", w.verticalError[i]},
                             {"R_e", w.either[i]},
                             {"R_e_error", w.eitherError[i]},
                             {"R_b", w.both[i]},
                             {"R_b_error", w.bothError[i]}});
        }
        j["curve"] = rows;
        j["curve_rows"] = named;
    }
    if (description.counts) {
        j["counts"] = run.result.spans;
        if (description.directions) {
            j["counts_left_right"] = run.result.spansLR;
        }
    }
    if (run.exact) {
        nlohmann::ordered_json exact;
        exact["mean"] = run.exact->meanThreshold;
        exact["stddev"] = run.exact->stddev;
        if (summary.stddev && *summary.stddev > 0) {
            exact["difference_in_errors"] =
                (summary.mean - run.exact->meanThreshold) /
                (*summary.stddev / std::sqrt(static_cast<double>(trials)));
        }
        if (description.curve) {
            exact["curve"] = run.exactCurve;
        }
        j["exact"] = exact;
    }
    if (description.boundary == Boundary::periodic) {
        j["boundary"] = "periodic";
    }
    if (description.lattice != LatticeKind::square || description.model != Model::site) {
        j["lattice"] = limits::latticeName(description.lattice);
        j["model"] = limits::modelName(description.model);
    }
    if (description.firstTrial != 0) {
        j["first_trial"] = description.firstTrial;
    }
    if (ranks) {
        j["ranks"] = *ranks;
    }
    if (!run.ranges.empty()) {
        j["ranges"] = nlohmann::ordered_json::array();
        for (const TrialRange& r : run.ranges) {
            j["ranges"].push_back({r.first, r.first + static_cast<std::uint64_t>(r.count) - 1});
        }
    }
    if (description.observables) {
        nlohmann::ordered_json rows = nlohmann::ordered_json::array();
        nlohmann::ordered_json named = nlohmann::ordered_json::array();
        const StudyResult& r = run.result;
        for (std::size_t i = 0; i < r.p.size(); ++i) {
            rows.push_back(
                {r.p[i], r.largest[i].mean, r.largest[i].error, r.chi[i].mean, r.chi[i].error});
            named.push_back({{"p", r.p[i]},
                             {"P", r.largest[i].mean},
                             {"P_error", r.largest[i].error},
                             {"chi", r.chi[i].mean},
                             {"chi_error", r.chi[i].error}});
        }
        j["observables"] = rows;  // kept for one release, as "curve"
        j["observables_rows"] = named;
    }
    if (description.clusterSizes) {
        j["cluster_sizes"] = clusterJson(run);
    }
    return j;
}

}  // namespace

void writeSizeJsonLine(std::ostream& out, const RunDescription& description, const Report& report,
                       std::size_t i) {
    out << sizeJson(description, report, report.sizes[i]).dump() << '\n';
}

void writeEndJsonLine(std::ostream& out, const Report& report) {
    if (report.estimate) {
        nlohmann::ordered_json j;
        j["estimate_pc"] = estimateJson(*report.estimate);
        out << j.dump() << '\n';
    }
    if (report.fractalDimension) {
        nlohmann::ordered_json j;
        j["fractal_dimension"] = fractalDimensionJson(*report.fractalDimension);
        out << j.dump() << '\n';
    }
}

void writeJson(std::ostream& out, const RunDescription& description, const Report& report) {
    nlohmann::ordered_json j;
    if (description.sizes.size() > 1) {
        j["sizes"] = nlohmann::ordered_json::array();
        for (const SizeRun& run : report.sizes) {
            j["sizes"].push_back(sizeJson(description, report, run));
        }
        if (report.estimate) {
            j["estimate_pc"] = estimateJson(*report.estimate);
        }
        if (report.fractalDimension) {
            j["fractal_dimension"] = fractalDimensionJson(*report.fractalDimension);
        }
        j["seconds"] = report.seconds;
    } else {
        j = sizeJson(description, report, report.sizes.front());
    }
    out << j.dump() << '\n';
}

void writeCostJson(std::ostream& out, const RunDescription& description, const CostReport& report) {
    nlohmann::ordered_json j;
    j["trials"] = description.trials;
    j["seed"] = description.seed;
    j["threads"] = report.threads;
    j["max_n"] = description.maxN;
    j["budget"] = description.budget;
    j["series"] = nlohmann::ordered_json::array();
    for (const CostSeries& series : report.series) {
        nlohmann::ordered_json entry;
        entry["compression"] = series.compression;
        entry["sizes"] = nlohmann::ordered_json::array();
        for (std::size_t i = 0; i < series.sizes.size(); ++i) {
            const CostSize& size = series.sizes[i];
            nlohmann::ordered_json row;
            row["n"] = size.n;
            row["cells"] = static_cast<std::int64_t>(size.n) * size.n;
            row["cost_per_cell"] = size.costPerCell;
            row["ratio"] = orNull(costRatio(series, i));
            row["longest_path"] = size.longestPath;
            row["seconds_per_trial"] = size.secondsPerTrial;
            entry["sizes"].push_back(row);
        }
        entry["exponent"] = orNull(fittedExponent(series.sizes));
        entry["stopped_at"] = orNull(series.stoppedAt);
        j["series"].push_back(entry);
    }
    j["seconds"] = report.seconds;
    out << j.dump() << '\n';
}

}  // namespace stats
