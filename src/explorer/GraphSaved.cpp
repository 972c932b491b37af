#include "explorer/GraphSaved.h"

#include "base/Shown.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

Running runningOf(const nlohmann::json& j) {
    if (!j.is_array() || j.size() != 3) {
        throw SavedGraphError("a sum is not [count, mean, squares]");
    }
    Running r;
    r.count = j.at(0).get<std::int64_t>();
    r.mean = j.at(1).get<double>();
    r.squares = j.at(2).get<double>();
    if (r.count < 0 || r.squares < 0) {
        throw SavedGraphError("a sum's count or squares is negative");
    }
    return r;
}

}  // namespace

GraphReport readSavedGraph(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw SavedGraphError("cannot read " + shownArgument(path) + ": " + std::strerror(errno));
    }
    std::ostringstream text;
    text << in.rdbuf();
    GraphReport r;
    try {
        const nlohmann::json j = nlohmann::json::parse(text.str());
        if (!j.is_object() || j.value("saved", "") != "percolation-graph run") {
            throw SavedGraphError("not a run saved by percolation-graph --save");
        }
        if (j.at("version").get<int>() != 1) {
            throw SavedGraphError("a saved run of version " +
                                  std::to_string(j.at("version").get<int>()) +
                                  ", where this release reads version 1");
        }
        r.source = j.at("source").get<std::string>();
        r.format = j.at("format").get<std::string>();
        r.nodes = j.at("nodes").get<std::uint32_t>();
        r.edges = j.at("edges").get<std::uint64_t>();
        r.fingerprint = std::stoull(j.at("fingerprint").get<std::string>(), nullptr, 16);
        const std::string model = j.at("model").get<std::string>();
        if (model != "site" && model != "bond") {
            throw SavedGraphError("the model is neither site nor bond");
        }
        r.model = model == "site" ? Model::site : Model::bond;
        r.seed = j.at("seed").get<std::uint64_t>();
        r.trials = j.at("trials").get<std::int64_t>();
        r.ranges = j.at("ranges").get<std::vector<std::pair<std::uint64_t, std::int64_t>>>();
        r.seconds = j.at("seconds").get<double>();
        r.threads = j.at("threads").get<int>();
        for (const nlohmann::json& o : j.at("orders")) {
            GraphRun run;
            run.order = o.at("order").get<std::string>();
            GraphCurve& c = run.curve;
            c.convolved = o.at("convolved").get<bool>();
            c.elements = o.at("elements").get<std::int64_t>();
            c.p = o.at("p").get<std::vector<double>>();
            const nlohmann::json& sums = o.at("sums");
            if (!sums.is_array() || sums.size() != 4) {
                throw SavedGraphError("an order's sums are not four observables");
            }
            for (std::size_t k = 0; k < 4; ++k) {
                if (!sums[k].is_array() || sums[k].size() != c.p.size()) {
                    throw SavedGraphError("an observable's sums are not one a p");
                }
                for (const nlohmann::json& at : sums[k]) {
                    const Running sum = runningOf(at);
                    if (sum.count != r.trials) {
                        throw SavedGraphError("a sum's count is not the run's trials");
                    }
                    c.sums[k].push_back(sum);
                }
            }
            c.jumpSums = runningOf(o.at("jump"));
            c.peakSums = runningOf(o.at("peak"));
            estimateFromSums(c);
            r.runs.push_back(std::move(run));
        }
        std::int64_t ranged = 0;
        for (const auto& range : r.ranges) {
            ranged += range.second;
        }
        if (r.runs.empty() || ranged != r.trials) {
            throw SavedGraphError("its orders or its trials' ranges are missing");
        }
    } catch (const nlohmann::json::exception&) {
        throw SavedGraphError("not a run saved by percolation-graph --save, or damaged");
    } catch (const std::logic_error&) {
        throw SavedGraphError("not a run saved by percolation-graph --save, or damaged");
    }
    return r;
}

GraphReport mergeSavedGraphs(const std::vector<GraphReport>& runs,
                             const std::vector<std::string>& names) {
    GraphReport merged = runs.front();
    const auto differs = [&](std::size_t i, const std::string& what) {
        return SavedGraphError(shownArgument(names[i]) + " is a run of another " + what + " than " +
                               shownArgument(names[0]) + ": runs merge only with their own");
    };
    for (std::size_t i = 1; i < runs.size(); ++i) {
        const GraphReport& r = runs[i];
        if (r.fingerprint != merged.fingerprint || r.nodes != merged.nodes ||
            r.edges != merged.edges) {
            throw differs(i, "graph");
        }
        if (r.model != merged.model) {
            throw differs(i, "model");
        }
        if (r.seed != merged.seed) {
            throw differs(i, "seed");
        }
        if (r.runs.size() != merged.runs.size()) {
            throw differs(i, "list of orders");
        }
        for (std::size_t k = 0; k < r.runs.size(); ++k) {
            if (r.runs[k].order != merged.runs[k].order ||
                r.runs[k].curve.p != merged.runs[k].curve.p) {
                throw differs(i, "order or p");
            }
            merged.runs[k].curve = mergeCurves(merged.runs[k].curve, r.runs[k].curve);
        }
        merged.trials += r.trials;
        merged.seconds += r.seconds;
        merged.threads = std::max(merged.threads, r.threads);
        merged.ranges.insert(merged.ranges.end(), r.ranges.begin(), r.ranges.end());
    }
    // The same trial twice would count as two: refused.
    std::vector<std::pair<std::uint64_t, std::int64_t>> sorted = merged.ranges;
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t i = 1; i < sorted.size(); ++i) {
        const std::uint64_t end =
            sorted[i - 1].first + static_cast<std::uint64_t>(sorted[i - 1].second);
        if (sorted[i].first < end) {
            throw SavedGraphError(
                "trials " + std::to_string(sorted[i].first) + " to " +
                std::to_string(std::min<std::uint64_t>(end, sorted[i].first + sorted[i].second) -
                               1) +
                " are in two of the runs: each trial may be merged once "
                "(give each part its own --first-trial)");
        }
    }
    return merged;
}
