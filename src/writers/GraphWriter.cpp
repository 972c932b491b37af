#include "writers/GraphWriter.h"

#include "analysis/ThresholdStatistics.h"
#include "writers/SvgPlot.h"

#include <nlohmann/json.hpp>

#include <iomanip>
#include <ostream>
#include <sstream>

namespace {

const char* modelWord(Model model) {
    return model == Model::site ? "site" : "bond";
}

std::string counted(std::uint64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Text from outside (a file's name) as SVG text: the plot's labels are written as they are.
std::string xmlText(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string estimateText(const Estimate& e) {
    return fixedDecimals(e.mean, 4) + " +- " + fixedDecimals(e.error, 4);
}

nlohmann::ordered_json estimateJson(const Estimate& e) {
    return {{"p", e.mean}, {"error", e.error}};
}

}  // namespace

void writeGraphText(std::ostream& out, const GraphReport& r) {
    out << "graph              " << r.source << " (" << r.format
        << "): " << counted(r.nodes, "node", "nodes") << ", " << counted(r.edges, "edge", "edges");
    if (r.selfLoopsDropped > 0) {
        out << "; " << counted(r.selfLoopsDropped, "self-loop", "self-loops") << " dropped";
    }
    if (r.repeatsDropped > 0) {
        out << "; " << counted(r.repeatsDropped, "repeated edge", "repeated edges") << " dropped";
    }
    out << "\npercolation        " << modelWord(r.model) << ", " << r.trials
        << (r.trials == 1 ? " trial" : " trials") << " an order, seed " << r.seed << ", "
        << r.threads << (r.threads == 1 ? " thread" : " threads");
    if (r.ranges.size() > 1 || (r.ranges.size() == 1 && r.ranges[0].first != 0)) {
        out << "\ntrials             ";
        for (std::size_t i = 0; i < r.ranges.size(); ++i) {
            const auto& [first, count] = r.ranges[i];
            out << (i > 0 ? ", " : "") << first << " to "
                << first + static_cast<std::uint64_t>(count) - 1;
        }
        if (r.ranges.size() > 1) {
            out << " (" << r.ranges.size() << " runs merged)";
        }
    }
    out << "\nelapsed            " << fixedDecimals(r.seconds, 3) << " s\n";
    for (const GraphRun& run : r.runs) {
        const GraphCurve& c = run.curve;
        out << "\norder              " << run.order
            << (c.convolved ? " (each element open with probability p)"
                            : " (the highest removed first; at p the fraction p opened last)")
            << "\nlargest jump of S  at p = " << estimateText(c.jump)
            << "\npeak of chi        at p = " << estimateText(c.peak) << "\n\n"
            << std::setw(10) << "p" << std::setw(11) << "S" << std::setw(11) << "+-"
            << std::setw(11) << "second" << std::setw(11) << "+-" << std::setw(13) << "chi"
            << std::setw(11) << "+-" << std::setw(13) << "clusters" << std::setw(11) << "+-"
            << '\n';
        for (std::size_t i = 0; i < c.p.size(); ++i) {
            out << std::setw(10) << fixedDecimals(c.p[i], 6) << std::setw(11)
                << fixedDecimals(c.largest[i].mean, 6) << std::setw(11)
                << fixedDecimals(c.largest[i].error, 6) << std::setw(11)
                << fixedDecimals(c.second[i].mean, 6) << std::setw(11)
                << fixedDecimals(c.second[i].error, 6) << std::setw(13)
                << fixedDecimals(c.meanSize[i].mean, 3) << std::setw(11)
                << fixedDecimals(c.meanSize[i].error, 3) << std::setw(13)
                << fixedDecimals(c.clusters[i].mean, 1) << std::setw(11)
                << fixedDecimals(c.clusters[i].error, 1) << '\n';
        }
    }
}

void writeGraphJson(std::ostream& out, const GraphReport& r) {
    nlohmann::ordered_json j;
    j["graph"] = {{"source", r.source},
                  {"format", r.format},
                  {"nodes", r.nodes},
                  {"edges", r.edges},
                  {"self_loops_dropped", r.selfLoopsDropped},
                  {"repeated_edges_dropped", r.repeatsDropped},
                  {"bytes", r.graphBytes}};
    j["model"] = modelWord(r.model);
    j["trials"] = r.trials;
    j["seed"] = r.seed;
    j["threads"] = r.threads;
    j["seconds"] = r.seconds;
    nlohmann::ordered_json runs = nlohmann::ordered_json::array();
    for (const GraphRun& run : r.runs) {
        const GraphCurve& c = run.curve;
        nlohmann::ordered_json rows = nlohmann::ordered_json::array();
        for (std::size_t i = 0; i < c.p.size(); ++i) {
            rows.push_back({{"p", c.p[i]},
                            {"S", c.largest[i].mean},
                            {"S_error", c.largest[i].error},
                            {"second", c.second[i].mean},
                            {"second_error", c.second[i].error},
                            {"chi", c.meanSize[i].mean},
                            {"chi_error", c.meanSize[i].error},
                            {"clusters", c.clusters[i].mean},
                            {"clusters_error", c.clusters[i].error}});
        }
        runs.push_back({{"order", run.order},
                        {"convolved", c.convolved},
                        {"elements", c.elements},
                        {"largest_jump", estimateJson(c.jump)},
                        {"chi_peak", estimateJson(c.peak)},
                        {"rows", rows}});
    }
    j["orders"] = runs;
    out << j.dump() << '\n';
}

namespace {

nlohmann::ordered_json sumsJson(const Running& r) {
    return {r.count, r.mean, r.squares};
}

}  // namespace

std::string graphSavedJson(const GraphReport& r) {
    nlohmann::ordered_json j;
    j["saved"] = "percolation-graph run";
    j["version"] = 1;
    j["source"] = r.source;
    j["format"] = r.format;
    j["nodes"] = r.nodes;
    j["edges"] = r.edges;
    std::ostringstream hex;
    hex << std::hex << std::setw(16) << std::setfill('0') << r.fingerprint;
    j["fingerprint"] = hex.str();
    j["model"] = modelWord(r.model);
    j["seed"] = r.seed;
    j["trials"] = r.trials;
    j["ranges"] = r.ranges;
    j["seconds"] = r.seconds;
    j["threads"] = r.threads;
    nlohmann::ordered_json orders = nlohmann::ordered_json::array();
    for (const GraphRun& run : r.runs) {
        const GraphCurve& c = run.curve;
        nlohmann::ordered_json sums = nlohmann::ordered_json::array();
        for (const std::vector<Running>& observable : c.sums) {
            nlohmann::ordered_json column = nlohmann::ordered_json::array();
            for (const Running& at : observable) {
                column.push_back(sumsJson(at));
            }
            sums.push_back(column);
        }
        orders.push_back({{"order", run.order},
                          {"convolved", c.convolved},
                          {"elements", c.elements},
                          {"p", c.p},
                          {"sums", sums},
                          {"jump", sumsJson(c.jumpSums)},
                          {"peak", sumsJson(c.peakSums)}});
    }
    j["orders"] = orders;
    return j.dump() + "\n";
}

std::string graphPlotSvg(const GraphReport& r) {
    PlotPanel giant{"S(p), the largest cluster's fraction", {}};
    PlotPanel size{"chi(p), mean cluster size outside it", {}};
    int colour = 0;
    for (const GraphRun& run : r.runs) {
        const GraphCurve& c = run.curve;
        giant.series.push_back(curveSeries(xmlText(run.order), c.p, c.largest, colour));
        size.series.push_back(curveSeries(xmlText(run.order), c.p, c.meanSize, colour));
        ++colour;
    }
    const std::string title = xmlText(r.source) + ": " + counted(r.nodes, "node", "nodes") + ", " +
                              counted(r.edges, "edge", "edges") + ", " + modelWord(r.model) +
                              " percolation, " + std::to_string(r.trials) + " trials";
    return curvesSvg(title, {giant, size}, -1);
}
