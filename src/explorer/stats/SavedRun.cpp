#include "explorer/stats/SavedRun.h"

#include "cli/CommandLine.h"
#include "core/Percolation.h"
#include "explorer/stats/Plan.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <utility>

namespace stats {

namespace {

constexpr const char* savedFormat = "percolation-stats trials";
// Version 2: trials open their cells in a uniform shuffled order; version 1 files hold counts of
// the earlier keyed order, which no longer replays, so they are refused.
constexpr int savedVersion = 2;

}  // namespace

std::string savedRunText(const Plan& plan, const std::vector<SizeTrials>& runs, bool complete) {
    nlohmann::ordered_json j;
    j["format"] = savedFormat;
    j["version"] = savedVersion;
    j["sizes"] = plan.sizes;
    j["boundary"] = plan.boundary == Boundary::open ? "open" : "periodic";
    j["seed"] = plan.seed;
    j["first_trial"] = plan.firstTrial;
    j["trials"] = plan.trials;
    j["complete"] = complete;
    j["args"] = plan.args;
    j["runs"] = nlohmann::ordered_json::array();
    for (const SizeTrials& run : runs) {
        nlohmann::ordered_json r;
        r["n"] = run.n;
        r["threads"] = run.threads;
        r["seconds"] = run.seconds;
        r["counts"] = run.result.spans;
        if (plan.boundary == Boundary::periodic) {
            r["wrap_h"] = run.result.wrapH;
            r["wrap_v"] = run.result.wrapV;
        }
        j["runs"].push_back(r);
    }
    return j.dump() + '\n';
}

SavedRange readSavedRun(const std::string& file) {
    const std::string name = shownArgument(file);
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw RunError("cannot read " + name + ": " + std::strerror(errno));
    }
    SavedRange range;
    range.file = file;
    try {
        const nlohmann::json j = nlohmann::json::parse(in);
        if (!j.is_object() || j.value("format", "") != savedFormat) {
            throw RunError(name + " is not a file of saved trials (--save)");
        }
        if (j.at("version") == 1) {
            throw RunError(name +
                           " was made with the earlier opening order, which was not uniform; "
                           "run its trials again");
        }
        if (j.at("version") != savedVersion) {
            throw RunError(name + " is of version " + j.at("version").dump() +
                           "; this program reads version " + std::to_string(savedVersion));
        }
        range.sizes = j.at("sizes").get<std::vector<int>>();
        const std::string boundary = j.at("boundary").get<std::string>();
        if (boundary != "open" && boundary != "periodic") {
            throw RunError(name + " names an unknown boundary");
        }
        range.boundary = boundary == "open" ? Boundary::open : Boundary::periodic;
        range.seed = j.at("seed").get<std::uint64_t>();
        range.first = j.at("first_trial").get<std::uint64_t>();
        range.trials = j.at("trials").get<std::int64_t>();
        // Files written before checkpoints were complete and kept no command line.
        range.complete = j.value("complete", true);
        range.args = j.value("args", std::vector<std::string>{});
        const auto& runs = j.at("runs");
        if (range.trials < 1 || range.trials > limits().maxTrials || range.sizes.empty() ||
            (range.complete ? runs.size() != range.sizes.size()
                            : runs.size() > range.sizes.size())) {
            throw RunError(name + " is damaged: its sizes, trials and runs do not agree");
        }
        for (std::size_t i = 0; i < runs.size(); ++i) {
            SizeTrials run;
            run.n = runs[i].at("n").get<int>();
            run.threads = runs[i].at("threads").get<int>();
            run.seconds = runs[i].at("seconds").get<double>();
            run.result.spans = runs[i].at("counts").get<std::vector<int>>();
            if (range.boundary == Boundary::periodic) {
                run.result.wrapH = runs[i].at("wrap_h").get<std::vector<int>>();
                run.result.wrapV = runs[i].at("wrap_v").get<std::vector<int>>();
            }
            const auto cells = static_cast<std::int64_t>(run.n) * run.n;
            // All the trials, but in a checkpoint's last size those finished.
            const bool whole = range.complete || i + 1 < runs.size();
            auto fits = [&](const std::vector<int>& counts) {
                const auto have = static_cast<std::int64_t>(counts.size());
                return (whole ? have == range.trials : have <= range.trials) &&
                       std::all_of(counts.begin(), counts.end(),
                                   [&](int c) { return c >= 1 && c <= cells; });
            };
            if (run.n != range.sizes[i] || run.n < 1 || run.n > Percolation::maxDim ||
                !fits(run.result.spans) || run.result.wrapH.size() != run.result.wrapV.size() ||
                (range.boundary == Boundary::periodic &&
                 run.result.wrapH.size() != run.result.spans.size()) ||
                (range.boundary == Boundary::periodic &&
                 (!fits(run.result.wrapH) || !fits(run.result.wrapV)))) {
                throw RunError(name + " is damaged: the counts of the " + std::to_string(run.n) +
                               " x " + std::to_string(run.n) + " trials are wrong");
            }
            range.runs.push_back(std::move(run));
        }
    } catch (const nlohmann::json::exception&) {
        throw RunError(name + " is damaged: not the JSON --save writes");
    }
    return range;
}

}  // namespace stats
