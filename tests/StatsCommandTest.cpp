#include "analysis/ThresholdStatistics.h"
#include "analysis/TorusWrapping.h"
#include "analysis/Wrapping.h"
#include "arguments/Limits.h"
#include "engine/ClusterSample.h"
#include "engine/CostGrowth.h"
#include "engine/Study.h"
#include "engine/ThresholdTrials.h"
#include "exact/ExactFigures.h"
#include "exact/LatticeCounts.h"
#include "exact/LatticeWrapping.h"
#include "exact/SpanningCounts.h"
#include "exact/WrappingCounts.h"
#include "explorer/StatsCommand.h"
#include "writers/SvgPlot.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

// A saved file whose groups are of one trial each, as versions 2 to 5 held it: each trial's
// counts.
nlohmann::json perTrial(nlohmann::json j, int version) {
    j["version"] = version;
    j.erase("groups");
    const std::pair<const char*, const char*> keys[] = {{"counts", "spans"},
                                                        {"counts_left_right", "left_right"},
                                                        {"wrap_h", "wrap_h"},
                                                        {"wrap_v", "wrap_v"},
                                                        {"wrap_z", "wrap_z"}};
    for (auto& run : j["runs"]) {
        for (const auto& [key, event] : keys) {
            if (run["groups"].empty() || !run["groups"][0].contains(event)) {
                continue;
            }
            run[key] = nlohmann::json::array();
            for (const auto& group : run["groups"]) {
                EXPECT_EQ(group["trials"], 1);
                run[key].push_back(group[event][0]);
            }
        }
        run.erase("groups");
    }
    return j;
}

struct Result {
    int status;
    std::string out;
    std::string err;
};

Result stats(const std::vector<std::string>& args, bool terminal = false,
             std::uint64_t memory = 1ULL << 34, unsigned hardwareThreads = 4) {
    std::ostringstream out;
    std::ostringstream err;
    StatsEnvironment env(out, err);
    env.errIsTerminal = terminal;
    env.hardwareThreads = hardwareThreads;
    env.availableMemory = memory;
    const int status = runStatsCommand(args, env);
    return {status, out.str(), err.str()};
}

// The output read as JSON (strictly: one object and nothing else), its top-level keys in
// order and each value as compact JSON text.
struct Json {
    explicit Json(const std::string& text) {
        try {
            const auto j = nlohmann::ordered_json::parse(text);
            ok = j.is_object();
            for (const auto& [key, value] : j.items()) {
                keys.push_back(key);
                values.push_back(value.dump());
            }
        } catch (const nlohmann::json::parse_error&) {
            ok = false;
        }
    }
    bool ok = false;
    std::vector<std::string> keys;
    std::vector<std::string> values;
};

// Well-formed XML: balanced, properly nested tags, quoted attributes, no stray '<' or '&'.
std::string xmlProblem(const std::string& doc) {
    std::vector<std::string> open;
    std::size_t at = 0;
    auto entityOk = [&](std::size_t amp) {
        for (const char* e : {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"}) {
            if (doc.compare(amp, std::char_traits<char>::length(e), e) == 0) {
                return true;
            }
        }
        return false;
    };
    while (at < doc.size()) {
        if (doc[at] == '&' && !entityOk(at)) {
            return "stray & at " + std::to_string(at);
        }
        if (doc[at] != '<') {
            ++at;
            continue;
        }
        const std::size_t close = doc.find('>', at);
        if (close == std::string::npos) {
            return "unterminated tag";
        }
        std::string tag = doc.substr(at + 1, close - at - 1);
        at = close + 1;
        if (tag.front() == '?') {
            continue;
        }
        if (tag.find('<') != std::string::npos) {
            return "'<' inside a tag";
        }
        if (tag.front() == '/') {
            if (open.empty() || open.back() != tag.substr(1)) {
                return "mismatched </" + tag.substr(1) + ">";
            }
            open.pop_back();
            continue;
        }
        const bool selfClosing = tag.back() == '/';
        if (selfClosing) {
            tag.pop_back();
        }
        const std::size_t nameEnd = tag.find_first_of(" \n\t");
        const std::string name = tag.substr(0, nameEnd);
        // attributes: name="value" pairs
        std::size_t i = nameEnd;
        while (i != std::string::npos && i < tag.size()) {
            i = tag.find_first_not_of(" \n\t", i);
            if (i == std::string::npos) {
                break;
            }
            const std::size_t eq = tag.find('=', i);
            if (eq == std::string::npos || eq + 1 >= tag.size() || tag[eq + 1] != '"') {
                return "unquoted attribute in <" + name + ">";
            }
            const std::size_t end = tag.find('"', eq + 2);
            if (end == std::string::npos) {
                return "unterminated attribute in <" + name + ">";
            }
            i = end + 1;
        }
        if (!selfClosing) {
            open.push_back(name);
        }
    }
    return open.empty() ? "" : "unclosed <" + open.back() + ">";
}

TEST(StatsCommand, BadUsageNamesTheArgumentAndExitsWithTwo) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::string shapeRefused =
        "--shape must be WIDTHxHEIGHT (x or the sign U+00D7 between), each a whole number from "
        "1 to 46340, with at most 2147395600 sites in all, not ";
    const std::vector<Case> cases = {
        {{}, "missing N and TRIALS"},
        {{"5"}, "missing TRIALS"},
        {{"5", "10", "7"}, "unexpected argument '7'"},
        {{"0", "10"}, "N must be a whole number from 1 to 46340, not '0'"},
        {{"46341", "10"}, "N must be a whole number from 1 to 46340"},
        {{"5x", "10"}, "N must be a whole number from 1 to 46340, not '5x'"},
        {{"5", "0"}, "TRIALS must be a whole number from 1 to 100000000, not '0'"},
        {{"5", "-3"}, "TRIALS must be a whole number"},
        {{"5", "10", "--threads", "0"}, "--threads must be a whole number from 1 to 4096"},
        {{"5", "10", "--threads"}, "option '--threads' needs a value"},
        {{"--seed", "5", "--seed", "6", "5", "10"},
         "option '--seed' may be given once, not 2 times"},
        {{"--seed=5", "5", "10", "--seed", "6"}, "option '--seed' may be given once, not 2 times"},
        {{"--seed", "-1", "5", "10"},
         "--seed must be a whole number from 0 to 18446744073709551615"},
        {{"--seed=18446744073709551616", "5", "10"}, "--seed must be a whole number"},
        {{"--points", "1", "5", "10"}, "--points must be a whole number from 2 to 1000000"},
        {{"--json=maybe", "5", "10"}, "option '--json' takes no value, not 'maybe'"},
        {{"--bogus", "5", "10"}, "unknown option '--bogus'"},
        {{"--plot", "", "5", "10"}, "--plot needs a file name"},
        {{"--counts", "5", "10"}, "--counts needs --json"},
        {{"--counts=\x07", "--json", "5", "10"}, "option '--counts' takes no value, not '\\x07'"},
        {{"--max-n", "64", "5", "10"}, "--max-n and --budget go with --cost only"},
        {{"--cost"}, "missing TRIALS"},
        {{"--cost", "8", "10"}, "unexpected argument '10'"},
        {{"--cost", "--curve", "10"},
         "--curve, --points, --counts, --boundary, --observables, --estimate-pc and --exact do not "
         "go with --cost"},
        {{"--boundary", "torus", "5", "10"}, "--boundary must be open or periodic, not 'torus'"},
        {{"--boundary"}, "option '--boundary' needs a value"},
        {{"8,0", "10"}, "N must be a whole number from 1 to 46340, not '0'"},
        {{"8,,16", "10"}, "N must be a whole number from 1 to 46340, not ''"},
        {{"8,", "10"}, "N must be a whole number from 1 to 46340, not ''"},
        {{"1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17", "10"}, "N may list at most 16 sizes"},
        {{"--estimate-pc", "8,16", "10"}, "--estimate-pc needs --boundary periodic"},
        {{"--estimate-pc", "--boundary=periodic", "8", "10"},
         "--estimate-pc needs two or more different sizes"},
        // A size twice would run the same trials twice, as independent ones.
        {{"8,16,8", "10"},
         "N may list each size once (the seed gives a size the same trials each time), not 8 "
         "twice"},
        {{"16:10,8:5,16:20,16:4", "--json"},
         "N may list each size once (the seed gives a size the same trials each time), not 16 3 "
         "times"},
        {{"--estimate-pc", "--boundary=periodic", "8,8", "10"}, "N may list each size once"},
        // One trial has no jackknife: its error would read 0.
        {{"--estimate-pc", "--boundary=periodic", "8:10,16:1"},
         "--estimate-pc needs 2 or more trials of each size, for its jackknife over groups of "
         "them, not 1 of N = 16"},
        {{"--cost", "--max-n=7", "10"}, "--max-n must be a whole number from 8 to 46340, not '7'"},
        {{"--cost", "--budget", "0", "10"},
         "--budget must be a number of seconds above 0 and at most 1e9, not '0'"},
        {{"--cost", "--budget", "1e400", "10"}, "--budget must be a number of seconds above 0"},
        {{"--cost", "--budget", "1e300", "10"},
         "--budget must be a number of seconds above 0 and at most 1e9, not '1e300'"},
        {{"--progress", "-1", "8", "10"},
         "--progress must be 0 (none) or a number of seconds above 0 and at most 1e9"},
        {{"--cost", "--budget", "soon", "10"}, "--budget must be a number of seconds above 0"},
        {{"--merge"}, "--merge needs the files to merge"},
        {{"--merge", "--seed", "3", "f.json"},
         "--merge takes the run's settings from its files, so not --seed"},
        {{"--merge", "--observables", "f.json"},
         "--merge does not go with --cost or --observables"},
        {{"--save", "f.json", "--observables", "8", "10"},
         "--save does not go with --cost or --observables"},
        {{"--first-trial", "-1", "8", "10"}, "--first-trial must be a whole number from 0 to"},
        {{"\x1b[2J", "10"}, "N must be a whole number from 1 to 46340, not '\\x1b[2J'"},
        {{"--output", "", "8", "10"}, "--output needs a file name"},
        {{"--checkpoint", "5", "8", "10"}, "--checkpoint goes with --save or --resume"},
        {{"--save", "f.json", "--checkpoint", "0", "8", "10"},
         "--checkpoint must be a number of seconds above 0 and at most 1e9, not '0'"},
        {{"--resume", "f.json", "--seed", "3"},
         "--resume takes the run's settings from its file: only --threads, --checkpoint and"},
        {{"--resume", "f.json", "8", "10"}, "--resume takes the run's settings from its file"},
        {{"--resume", "f.json", "--json"}, "--resume takes the run's settings from its file"},
        {{"--resume", ""}, "--resume needs a file name"},
        // What a mode has no use for is refused, not ignored.
        {{"--resume", "f.json", "--verify", "2"},
         "--resume takes the run's settings from its file"},
        {{"--resume", "f.json", "--target-error", "1e-5"},
         "--resume takes the run's settings from its file"},
        {{"--cost", "--first-trial", "5", "10"}, "--first-trial does not go with --cost"},
        {{"--verify", "3", "8", "10"}, "--allow-gaps and --verify go with --merge only"},
        {{"--groups", "10", "8,16", "10"},
         "--fit-correction, --groups, --exponent-nu and --omega go with --estimate-pc"},
        {{"--merge", "--cluster-sizes", "f.json"},
         "--merge does not go with --cluster-sizes: its snapshots are not saved"},
        {{"--cost", "--cluster-sizes", "10"}, "--cluster-sizes does not go with --cost"},
        {{"--tau-range", "16:4096", "8", "10"}, "--tau-range goes with --cluster-sizes"},
        {{"--estimate-pc", "--boundary=periodic", "--groups", "1", "8,16", "10"},
         "--groups must be a whole number from 2 to 10000, not '1'"},
        {{"--estimate-pc", "--boundary=periodic", "--fit-correction", "8,16", "10"},
         "--fit-correction needs three or more different sizes"},
        {{"--p", "1.5", "5", "10"},
         "--p must be p values from 0 to 1 separated by commas, or FROM:TO:STEP with 0 <= FROM "
         "<= TO <= 1 and STEP > 0, at most 1000000 of them, not '1.5'"},
        {{"--p", "0.5,", "5", "10"}, "--p must be p values from 0 to 1"},
        {{"--p", "0.5", "--points", "3", "5", "10"}, "--p and --points do not go together"},
        {{"--cost", "--p", "0.5", "10"}, "--p does not go with --cost"},
        {{"--resume", "f.json", "--p", "0.5"}, "--resume takes the run's settings from its file"},
        {{"--merge", "--verify", "0", "f.json"}, "--verify must be a whole number from 1 to"},
        {{"--merge", "--save", "", "f.json"}, "--save needs a file name"},
        // Two outputs in one file would leave only the last written: the saved trials lost.
        {{"--save", "run.json", "--output", "run.json", "8", "10"},
         "--save and --output name one file, 'run.json': each needs a file of its own"},
        {{"--save", "./run.json", "--plot", "run.json", "8", "10"},
         "--save and --plot name one file, 'run.json'"},
        {{"--merge", "a.json", "--output", "m.svg", "--plot", "./m.svg"},
         "--output and --plot name one file, './m.svg'"},
        {{"--lattice", "kagome", "8", "10"},
         "--lattice must be square, triangular, honeycomb or cubic, not 'kagome'"},
        {{"--model", "sites", "8", "10"}, "--model must be site or bond, not 'sites'"},
        {{"--lattice", "honeycomb", "--boundary", "periodic", "8,9", "10"},
         "N on the honeycomb torus (--lattice honeycomb --boundary periodic) must be even"},
        {{"--lattice", "cubic", "1291", "10"},
         "N on the cubic lattice (site) must be a whole number from 1 to 1290, not '1291'"},
        {{"--lattice", "cubic", "--model", "bond", "895", "10"},
         "N on the cubic lattice (bond) must be a whole number from 2 to 894"},
        {{"--model", "bond", "1", "10"},
         "N on the square lattice (bond) must be a whole number from 2 to 32767, not '1'"},
        {{"--cost", "--lattice", "cubic", "10"}, "--lattice and --model do not go with --cost"},
        {{"--merge", "--model", "bond", "f.json"},
         "--merge takes the run's settings from its files, so not --model"},
        {{"--resume", "f.json", "--lattice", "cubic"},
         "--resume takes the run's settings from its file"},
        {{"--exact", "--lattice", "honeycomb", "5", "10"},
         "with --exact, --lattice and --model must be square site, square bond or triangular "
         "site, not honeycomb site"},
        {{"--exact", "--model", "bond", "--boundary", "periodic", "6", "10"},
         "--exact takes sizes up to 5 on the torus on the square lattice (bond), not 6"},
        {{"--cluster-sizes", "--lattice", "honeycomb", "16", "10"},
         "with --cluster-sizes, --lattice and --model must be square site, square bond or "
         "triangular site, not honeycomb site"},
        {{"--cluster-sizes", "--lattice", "triangular", "--model", "bond", "16", "10"},
         "with --cluster-sizes, --lattice and --model must be square site, square bond or "
         "triangular site, not triangular bond"},
        // --shape: malformed and out-of-range sides, then what does not go with it.
        {{"--shape", "0x5", "10"}, shapeRefused + "'0x5'"},
        {{"--shape", "5x", "10"}, "--shape must be WIDTHxHEIGHT"},
        {{"--shape", "x5", "10"}, "--shape must be WIDTHxHEIGHT"},
        {{"--shape", "5x5x5", "10"}, "--shape must be WIDTHxHEIGHT"},
        {{"--shape", "5", "10"}, "--shape must be WIDTHxHEIGHT"},
        {{"--shape", "", "10"}, "--shape must be WIDTHxHEIGHT"},
        {{"--shape", "46341x2", "10"}, "--shape must be WIDTHxHEIGHT"},
        {{"--shape", "46340x46341", "10"}, "--shape must be WIDTHxHEIGHT"},
        {{"--shape", "99999999999999999999x5", "10"}, "--shape must be WIDTHxHEIGHT"},
        {{"--shape", "-5x5", "10"}, "--shape must be WIDTHxHEIGHT"},
        {{"--shape", "5x-5", "10"}, "--shape must be WIDTHxHEIGHT"},
        {{"--shape", "5X5", "10"}, "--shape must be WIDTHxHEIGHT"},
        {{"--shape", "5 x 5", "10"}, "--shape must be WIDTHxHEIGHT"},
        {{"--shape", "5\xc3x5", "10"}, shapeRefused + "'5\\xc3x5'"},
        {{"--shape", std::string("5\xc3\x97") + "5\x1b", "10"},
         shapeRefused + "'5\\xc3\\x975\\x1b'"},
        {{"--shape", "4x4"}, "missing TRIALS"},
        {{"--shape", "4x4", "8", "10"}, "unexpected argument '10' (--shape takes the place of N)"},
        {{"--shape", "4x4", "--boundary", "periodic", "10"},
         "--shape does not go with --boundary periodic: it is for open boundaries"},
        {{"--shape", "4x4", "--lattice", "cubic", "10"},
         "with --shape, --lattice and --model must be square site, square bond or triangular "
         "site, not cubic site"},
        {{"--shape", "4x4", "--lattice", "triangular", "--model", "bond", "10"},
         "with --shape, --lattice and --model must be square site, square bond or triangular "
         "site, not triangular bond"},
        {{"--shape", "1x4", "--model", "bond", "10"},
         "--shape on the square lattice (bond) must be WIDTHxHEIGHT (x or the sign U+00D7 "
         "between), each a whole number from 2 to 46340, with at most 1073741823 sites in all, "
         "not '1x4'"},
        {{"--shape", "4x4", "--estimate-pc", "10"}, "--shape does not go with --estimate-pc"},
        {{"--shape", "4x4", "--exact", "10"}, "--shape does not go with --exact"},
        {{"--shape", "4x4", "--cluster-sizes", "10"}, "--shape does not go with --cluster-sizes"},
        {{"--cost", "--shape", "4x4", "10"}, "--shape and --directions do not go with --cost"},
        {{"--merge", "--shape", "4x4", "f.json"},
         "--merge takes the run's settings from its files, so not --shape"},
        {{"--resume", "f.json", "--shape", "4x4"},
         "--resume takes the run's settings from its file"},
        {{"--directions", "8", "10", "--boundary", "periodic"},
         "--directions does not go with --boundary periodic"},
        {{"--directions", "--lattice", "honeycomb", "8", "10"},
         "with --directions, --lattice and --model must be square site, square bond or "
         "triangular site, not honeycomb site"},
        {{"--directions", "--exact", "8", "10"}, "--directions does not go with --exact"},
        {{"--directions", "--cluster-sizes", "8", "10"},
         "--directions does not go with --cluster-sizes"},
        {{"--cost", "--directions", "10"}, "--shape and --directions do not go with --cost"},
        {{"--merge", "--directions", "f.json"},
         "--merge takes the run's settings from its files, so not --directions"},
        {{"--resume", "f.json", "--directions"}, "--resume takes the run's settings from its file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const Result r = stats(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("percolation-stats: " + c.message), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "one line";
        EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
    }
}

TEST(StatsCommand, HelpAndVersion) {
    const Result help = stats({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: percolation-stats [OPTIONS] N TRIALS\n", 0), 0U);
    const Result version = stats({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("percolation-stats ") + PERCOLATION_VERSION + "\n");

    // Under MPI the usage names the command as mpirun starts it, and leaves out what it
    // refuses; the options that follow are the same.
    std::ostringstream out;
    std::ostringstream err;
    StatsEnvironment env(out, err);
    env.ranks = 4;
    env.program = "percolation-stats-mpi";
    EXPECT_EQ(runStatsCommand({"--help"}, env), 0);
    const std::string mpi = out.str();
    EXPECT_EQ(mpi.rfind("Usage: mpirun [-np R] percolation-stats-mpi [OPTIONS] N TRIALS\n", 0), 0U);
    EXPECT_EQ(mpi.find("percolation-stats --cost"), std::string::npos);
    EXPECT_EQ(mpi.substr(mpi.find("Estimates")), help.out.substr(help.out.find("Estimates")));
}

TEST(StatsCommand, TextSummary) {
    const Result many = stats({"10", "50", "--seed", "3", "--threads", "2"});
    EXPECT_EQ(many.status, 0);
    EXPECT_EQ(many.err, "");
    for (const char* row : {"grid               10 x 10\n", "trials             50\n",
                            "seed               3\n", "threads            2\n"}) {
        EXPECT_NE(many.out.find(row), std::string::npos) << row;
    }
    for (const char* label :
         {"mean threshold     0.", "std deviation      0.", "95% confidence     0.",
          "elapsed            ", "trials per second  "}) {
        EXPECT_NE(many.out.find(label), std::string::npos) << label;
    }

    const Result one = stats({"3", "1"});
    EXPECT_NE(one.out.find("std deviation      not available"), std::string::npos);
    EXPECT_NE(one.out.find("95% confidence     not available"), std::string::npos);
    EXPECT_NE(one.out.find("threads            1\n"), std::string::npos);
}

TEST(StatsCommand, JsonHasExactlyTheDocumentedKeys) {
    const std::vector<std::string> base = {"8", "40", "--json"};
    const Result plain = stats(base);
    ASSERT_EQ(plain.status, 0);
    const Json summary(plain.out);
    ASSERT_TRUE(summary.ok) << plain.out;
    EXPECT_EQ(summary.keys, (std::vector<std::string>{"n", "trials", "seed", "threads", "mean",
                                                      "stddev", "ci95", "seconds"}));
    EXPECT_EQ(summary.values[0], "8");
    EXPECT_EQ(summary.values[1], "40");
    EXPECT_EQ(summary.values[2], "592746");

    const Result withCurve = stats({"8", "1", "--json", "--points", "3"});
    const Json curve(withCurve.out);
    ASSERT_TRUE(curve.ok) << withCurve.out;
    ASSERT_EQ(curve.keys.size(), 10U);
    EXPECT_EQ(curve.keys[8], "curve");
    EXPECT_EQ(curve.keys[9], "curve_rows");
    EXPECT_EQ(curve.values[5], "null");  // stddev of one trial
    EXPECT_EQ(curve.values[6], "null");  // ci95
    EXPECT_EQ(curve.values[8].substr(0, 11), "[[0.0,0.0],");
    EXPECT_EQ(curve.values[8].substr(curve.values[8].size() - 11), ",[1.0,1.0]]");
}

// The text without the lines that depend on the machine and the clock.
std::string withoutTimes(const std::string& text) {
    std::istringstream in(text);
    std::string kept;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("elapsed", 0) != 0 && line.rfind("trials per second", 0) != 0) {
            kept += line + '\n';
        }
    }
    return kept;
}

TEST(StatsCommand, ShapeAndDirections) {
    // A square --shape is the N x N run, sign or letter; the usage line names it.
    const Result square = stats({"6", "300", "--points", "5", "--threads", "2"});
    for (const char* shape : {"6x6",
                              "6\xc3\x97"
                              "6"}) {
        const Result same = stats({"--shape", shape, "300", "--points", "5", "--threads", "2"});
        ASSERT_EQ(same.status, 0) << same.err;
        EXPECT_EQ(withoutTimes(same.out), withoutTimes(square.out));
    }
    EXPECT_NE(stats({"--help"}).out.find("percolation-stats --shape LxM [OPTIONS] TRIALS\n"),
              std::string::npos);

    const Result wide = stats({"--shape", "7x3", "400", "--directions", "--json", "--counts", "--p",
                               "0.3,0.6,0.9", "--seed", "4"});
    ASSERT_EQ(wide.status, 0) << wide.err;
    const auto j = nlohmann::json::parse(wide.out);
    EXPECT_EQ(j["width"], 7);
    EXPECT_EQ(j["height"], 3);
    EXPECT_FALSE(j.contains("n"));
    StudySettings settings;
    settings.n = 3;
    settings.width = 7;
    settings.directions = true;
    settings.trials = 400;
    settings.seed = 4;
    const StudyResult r = runStudy(settings);
    EXPECT_EQ(j["counts"].get<std::vector<int>>(), r.spans);
    EXPECT_EQ(j["counts_left_right"].get<std::vector<int>>(), r.spansLR);
    long leftRight = 0;
    for (const int c : r.spansLR) {
        leftRight += c;
    }
    EXPECT_DOUBLE_EQ(j["left_right"]["mean"].get<double>(), static_cast<double>(leftRight) / 8400);
    for (const char* key : {"left_right", "either", "both"}) {
        EXPECT_EQ(j[key].size(), 3U) << key;
    }
    ASSERT_EQ(j["curve_rows"].size(), 3U);
    for (const auto& row : j["curve_rows"]) {
        // Every trial that spans either way spans top to bottom or left to right, and both
        // ways exactly when it spans each: R_e = R + R_lr - R_b at every p, the errors beside.
        EXPECT_NEAR(row["R_e"].get<double>(),
                    row["R"].get<double>() + row["R_lr"].get<double>() - row["R_b"].get<double>(),
                    1e-12);
        EXPECT_GT(row["R"].get<double>(), row["R_lr"].get<double>()) << "3 high, 7 wide";
        for (const char* error : {"R_error", "R_lr_error", "R_e_error", "R_b_error"}) {
            EXPECT_GT(row[error].get<double>(), 0) << error;
        }
    }

    const Result text = stats({"--shape", "7x3", "400", "--directions", "--p", "0.6"});
    ASSERT_EQ(text.status, 0) << text.err;
    const char* const header =
        "p         R(p)      error     R_lr      error     R_e       error     R_b       error\n";
    for (const char* row : {"grid               7 x 3\n", "mean left-right    0.",
                            "mean either way    0.", "mean both ways     0.", header}) {
        EXPECT_NE(text.out.find(row), std::string::npos) << row << text.out;
    }
}

TEST(StatsCommand, CountsAreEachTrialsOpenCellsInTrialOrder) {
    const Result r = stats({"9", "25", "--seed", "11", "--json", "--counts", "--threads", "3"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Json j(r.out);
    ASSERT_TRUE(j.ok) << r.out;
    ASSERT_EQ(j.keys.size(), 9U);
    EXPECT_EQ(j.keys[8], "counts");
    std::string expected = "[";
    for (const int c : runTrials({9, 25, 11, 1})) {
        expected += (expected.size() > 1 ? "," : "") + std::to_string(c);
    }
    EXPECT_EQ(j.values[8], expected + "]");
}

TEST(StatsCommand, SameSeedSameResultsWhateverTheThreads) {
    auto numbers = [](const std::string& threads) {
        const Result r =
            stats({"12", "120", "--seed", "77", "--json", "--curve", "--threads", threads});
        const Json j(r.out);
        EXPECT_TRUE(j.ok) << r.out;
        // Everything but the thread count and the time taken.
        return std::vector<std::string>{j.values[4], j.values[5], j.values[6], j.values[8]};
    };
    const auto one = numbers("1");
    EXPECT_EQ(numbers("3"), one);
    EXPECT_EQ(numbers("16"), one);
}

TEST(StatsCommand, MemoryBoundsTheThreads) {
    // Asked for more threads than memory holds grids: fewer run, and one line says so.
    const Result fewer =
        stats({"1000", "4", "--threads", "2", "--json"}, false, 2 * trialBytes(1000) - 1);
    EXPECT_EQ(fewer.status, 0) << fewer.err;
    EXPECT_EQ(Json(fewer.out).values[3], "1");
    EXPECT_EQ(fewer.err.rfind("percolation-stats: memory holds 1 grid of 1000 x 1000 (", 0), 0U)
        << fewer.err;
    EXPECT_NE(fewer.err.find("running 1 thread, not 2\n"), std::string::npos) << fewer.err;
    EXPECT_EQ(std::count(fewer.err.begin(), fewer.err.end(), '\n'), 1);

    const Result refused = stats({"1000", "4"}, false, trialBytes(1000) - 1);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_NE(refused.err.find("percolation-stats: a 1000 x 1000 grid needs"), std::string::npos)
        << refused.err;

    const Result tooBig = stats({"46340", "1"}, false, 1ULL << 33);
    EXPECT_EQ(tooBig.status, 1);
    EXPECT_NE(tooBig.err.find("per thread"), std::string::npos);

    // Without --threads the count is lowered to what fits.
    const Result lowered = stats({"200", "4", "--json"}, false, 3 * trialBytes(200) + 1000, 8);
    ASSERT_EQ(lowered.status, 0) << lowered.err;
    EXPECT_EQ(Json(lowered.out).values[3], "3");

    // The observables' binomial windows count too, held by the run and once more by each
    // thread: at 1001 p they outweigh a 64 x 64 grid a hundred times.
    const std::vector<std::string> observed = {
        "64", "4", "--observables", "--p", "0.5:0.6:0.0001", "--json", "--threads", "4"};
    const std::uint64_t windows = observablesBytes(64, *limits::checkPList("0.5:0.6:0.0001"));
    const std::uint64_t each = studyTrialBytes(64, Boundary::open) + windows;
    const Result held = stats(observed, false, windows + 2 * each + 1000);
    ASSERT_EQ(held.status, 0) << held.err;
    EXPECT_EQ(Json(held.out).values[3], "2");
    EXPECT_EQ(held.err.rfind("percolation-stats: memory holds 2 grids of 64 x 64 with the "
                             "observables' windows at 1001 p (",
                             0),
              0U)
        << held.err;
    const Result tooLittle = stats(observed, false, windows + each - 1);
    EXPECT_EQ(tooLittle.status, 1);
    EXPECT_NE(tooLittle.err.find("a 64 x 64 grid with the observables' windows at 1001 p needs"),
              std::string::npos)
        << tooLittle.err;

    // The cluster snapshots label a grid a thread at 40 bytes a site, after the trials' 8, and
    // the run keeps their sums, 1.7 KB a p for each of up to 4096 chunks of trials.
    const Result snapshots =
        stats({"64", "8", "--cluster-sizes", "--threads", "4", "--json"}, false,
              clusterSumsBytes(8, 1) + 2 * clusterTrialBytes(64) + 1000);
    ASSERT_EQ(snapshots.status, 0) << snapshots.err;
    EXPECT_EQ(Json(snapshots.out).values[3], "2");
    EXPECT_EQ(snapshots.err.rfind("percolation-stats: memory holds 2 grids of 64 x 64 with the "
                                  "cluster snapshots at 1 p (",
                                  0),
              0U)
        << snapshots.err;
    const Result manyP =
        stats({"16", "5000", "--cluster-sizes", "--p", "0:1:0.001"}, false, 1ULL << 30);
    EXPECT_EQ(manyP.status, 1);
    EXPECT_NE(manyP.err.find("a 16 x 16 grid with the cluster snapshots at 1001 p needs"),
              std::string::npos)
        << manyP.err;
}

TEST(StatsCommand, ProgressOnlyOnATerminalAndCleared) {
    EXPECT_EQ(stats({"64", "30"}).err, "");
    const Result shown = stats({"64", "30"}, true);
    EXPECT_EQ(shown.status, 0);
    EXPECT_EQ(shown.err.find('\n'), std::string::npos);
    ASSERT_GE(shown.err.size(), 4U);
    EXPECT_EQ(shown.err.substr(shown.err.size() - 4), "\r\x1b[K");
}

// A double as the JSON output writes it: the shortest text that reads back the same.
std::string jsonNumber(double v) {
    return nlohmann::json(v).dump();
}

std::string temporaryPath(const char* name) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr ? dir : "/tmp") + "/" + name + std::to_string(::getpid());
}

TEST(StatsCommand, PlotIsAWellFormedSvg) {
    const std::string path = temporaryPath("plot") + ".svg";
    const Result r = stats({"16", "200", "--plot", path});
    ASSERT_EQ(r.status, 0) << r.err;
    std::ifstream file(path);
    const std::string svg((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    EXPECT_EQ(xmlProblem(svg), "");
    EXPECT_NE(svg.find("<svg xmlns=\"http://www.w3.org/2000/svg\""), std::string::npos);
    EXPECT_NE(svg.find("16 \u00d7 16 grid, 200 trials"), std::string::npos);
    EXPECT_NE(svg.find("<polyline"), std::string::npos);
    EXPECT_NE(svg.find("0.592746"), std::string::npos);
    EXPECT_NE(r.out.find("\np         R(p)      error\n"), std::string::npos)
        << "the plot implies the curve";
    EXPECT_NE(svg.find("class=\"error-band\""), std::string::npos) << "one standard error shaded";
}

// The labels of the text elements standing at `y`: a plot's p axis.
std::vector<std::string> labelsAt(const std::string& svg, const std::string& y) {
    std::vector<std::string> labels;
    const std::string mark = "\" y=\"" + y + "\">";
    for (std::size_t at = svg.find(mark); at != std::string::npos; at = svg.find(mark, at + 1)) {
        const std::size_t from = at + mark.size();
        labels.push_back(svg.substr(from, svg.find('<', from) - from));
    }
    return labels;
}

// The x coordinates of the first polyline's points: the first curve drawn.
std::vector<double> firstLineXs(const std::string& svg) {
    std::vector<double> xs;
    const std::size_t line = svg.find("<polyline");
    if (line == std::string::npos) {
        return xs;
    }
    const std::size_t from = svg.find("points=\"", line) + 8;
    std::istringstream points(svg.substr(from, svg.find('"', from) - from));
    double x = 0;
    double y = 0;
    char comma = 0;
    while (points >> x >> comma >> y) {
        xs.push_back(x);
    }
    return xs;
}

// A window of p (as --p asks) fills the plot with round ticks, so its bands can be seen; the
// threshold is marked only where the axis reaches it.
TEST(SvgPlot, PAxisFollowsTheWindowOfP) {
    const std::vector<std::string> tenths{"0.0", "0.1", "0.2", "0.3", "0.4", "0.5",
                                          "0.6", "0.7", "0.8", "0.9", "1.0"};
    struct Case {
        double from;
        double to;
        std::vector<std::string> labels;
        int points;
        bool threshold;
    };
    const Case cases[] = {
        {0, 1, tenths, 101, true},
        {0.55,
         0.63,
         {"0.55", "0.56", "0.57", "0.58", "0.59", "0.60", "0.61", "0.62", "0.63"},
         81,
         true},
        {0.5903, 0.5951, {"0.590", "0.591", "0.592", "0.593", "0.594", "0.595", "0.596"}, 5, true},
        {0.6, 0.61, {"0.600", "0.602", "0.604", "0.606", "0.608", "0.610"}, 11, false},
        {0.2, 0.9, tenths, 8, true},  // half of [0, 1] or more keeps it whole
        {0.4, 0.4, tenths, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
        std::vector<double> p;
        std::vector<std::pair<double, double>> curve;
        for (int i = 0; i < c.points; ++i) {
            p.push_back(c.points == 1 ? c.from : c.from + (c.to - c.from) * i / (c.points - 1));
            curve.emplace_back(p.back(), 0.5);
        }
        const std::vector<double> errors(p.size(), 0.01);
        const std::string single = spanningCurveSvg(curve, 16, 100, errors);
        EXPECT_EQ(xmlProblem(single), "");
        EXPECT_EQ(labelsAt(single, "472.00"), c.labels);
        EXPECT_EQ(single.find("stroke-dasharray=\"6 4\"") != std::string::npos, c.threshold);
        const std::vector<double> xs = firstLineXs(single);
        ASSERT_EQ(xs.size(), p.size());
        for (const double x : xs) {
            EXPECT_GE(x, 80.0) << "within the plot's frame";
            EXPECT_LE(x, 730.0) << "within the plot's frame";
        }

        const std::vector<double> values(p.size(), 0.5);
        const std::string panels =
            curvesSvg("t", {{"R", {curveSeries("16", p, values, errors, 0)}}});
        EXPECT_EQ(xmlProblem(panels), "");
        // The panels label every other tick of more than eight.
        const std::size_t every = c.labels.size() > 9 ? 2 : 1;
        std::vector<std::string> labelled;
        for (std::size_t i = 0; i < c.labels.size(); i += every) {
            labelled.push_back(c.labels[i]);
        }
        EXPECT_EQ(labelsAt(panels, "410.00"), labelled);
    }
}

// p given out of order (as --p keeps them) is drawn in p order: the line never doubles back.
TEST(SvgPlot, LinesRunInPOrder) {
    const std::vector<double> p{0.6, 0.55, 0.58, 0.62};
    const std::vector<double> values{0.65, 0.04, 0.31, 0.89};
    const std::vector<double> errors(p.size(), 0.02);
    std::vector<std::pair<double, double>> curve;
    for (std::size_t i = 0; i < p.size(); ++i) {
        curve.emplace_back(p[i], values[i]);
    }
    for (const std::string& svg :
         {spanningCurveSvg(curve, 64, 300, errors),
          curvesSvg("t", {{"R", {curveSeries("64", p, values, errors, 0)}}})}) {
        const std::vector<double> xs = firstLineXs(svg);
        EXPECT_EQ(xs.size(), p.size());
        EXPECT_TRUE(std::is_sorted(xs.begin(), xs.end()));
    }
}

TEST(StatsCommand, CostGrowthTextJsonAndPlot) {
    const Result text = stats({"--cost", "3", "--max-n", "32", "--seed", "8"});
    ASSERT_EQ(text.status, 0) << text.err;
    for (const char* line :
         {"cost growth        compareCount per opened cell, 3 trials a size, seed 8",
          "\nwithout compression\n", "\nwith compression\n", "fitted exponent    0.",
          "      N        cells    cost/cell   ratio  longest path    ms/trial\n"}) {
        EXPECT_NE(text.out.find(line), std::string::npos) << line;
    }
    EXPECT_NE(text.out.find("\n     32         1024 "), std::string::npos) << text.out;
    EXPECT_EQ(text.out.find("stopped at"), std::string::npos);

    const Result json = stats({"--cost", "3", "--max-n=32", "--seed", "8", "--json"});
    const Json j(json.out);
    ASSERT_TRUE(j.ok) << json.out;
    EXPECT_EQ(j.keys, (std::vector<std::string>{"trials", "seed", "threads", "max_n", "budget",
                                                "series", "seconds"}));
    const std::vector<CostSeries> direct = runCostGrowth({32, 3, 8, 1, 1e9});
    // The series as the library computes them, size by size.
    for (const CostSeries& series : direct) {
        for (const CostSize& size : series.sizes) {
            const std::string row = "{\"n\":" + std::to_string(size.n) +
                                    ",\"cells\":" + std::to_string(size.n * size.n) +
                                    ",\"cost_per_cell\":" + jsonNumber(size.costPerCell);
            EXPECT_NE(j.values[5].find(row), std::string::npos) << row << "\n" << j.values[5];
        }
    }
    EXPECT_NE(j.values[5].find("\"ratio\":null"), std::string::npos);
    EXPECT_NE(j.values[5].find("\"stopped_at\":null"), std::string::npos);

    const Result stopped = stats({"--cost", "1", "--max-n", "16", "--budget", "1e-9"});
    ASSERT_EQ(stopped.status, 0) << stopped.err;
    EXPECT_NE(stopped.out.find("stopped at N = 8: a trial took longer than 1e-09 s (--budget)"),
              std::string::npos)
        << stopped.out;
    EXPECT_NE(stopped.out.find("fitted exponent    not available"), std::string::npos);

    const std::string path = temporaryPath("cost") + ".svg";
    const Result plotted = stats({"--cost", "2", "--max-n", "64", "--plot", path});
    ASSERT_EQ(plotted.status, 0) << plotted.err;
    std::ifstream file(path);
    const std::string svg((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    EXPECT_EQ(xmlProblem(svg), "");
    EXPECT_NE(svg.find("without compression"), std::string::npos);
    EXPECT_NE(svg.find("with compression"), std::string::npos);
    EXPECT_EQ(std::count(svg.begin(), svg.end(), '\n') > 10, true);
    EXPECT_EQ(plotted.out.find("R(p)"), std::string::npos) << "no curve with --cost";
}

TEST(StatsCommand, SeveralSizesPeriodicObservablesAndTheEstimate) {
    const std::vector<std::string> args = {"8,12",   "60",      "--boundary",    "periodic",
                                           "--seed", "4",       "--observables", "--points",
                                           "5",      "--curve", "--estimate-pc"};
    const Result text = stats(args);
    ASSERT_EQ(text.status, 0) << text.err;
    for (const char* line :
         {"grid               8 x 8, periodic\n", "\ngrid               12 x 12, periodic\n",
          "mean fraction open at first wrap  0.",
          ("\np         R_h       error     R_v       error     R_e       error     R_b       "
           "error\n"),
          "\np         P         error     chi            error\n",
          "\n1.000000  1.000000  0.000000  0.000000       0.000000\n",
          "p_c from the crossings of R_e,N(p) = 0.690473725, extrapolated", "p_c estimate       0.",
          "from the known     "}) {
        EXPECT_NE(text.out.find(line), std::string::npos) << line << "\n" << text.out;
    }
    // The figures are the library's.
    const StudyResult eight = runStudy({8, 60, 4, 1, Boundary::periodic, true, 5});
    const ThresholdSummary eightSummary = summarize(eight.spans, 8);
    EXPECT_NE(text.out.find("mean fraction open at first wrap  " +
                            fixedDecimals(eightSummary.mean, meanDecimals(eightSummary)) + "\n"),
              std::string::npos);
    const ThresholdEstimate estimate = estimateThreshold(
        {{8, eight.spans}, {12, runStudy({12, 60, 4, 1, Boundary::periodic, false, 5}).spans}});
    EXPECT_NE(text.out.find("p_c estimate       " + withError(estimate.pc) + " (jackknife"),
              std::string::npos)
        << text.out;

    std::vector<std::string> jsonArgs = args;
    jsonArgs.emplace_back("--json");
    const Result json = stats(jsonArgs);
    ASSERT_EQ(json.status, 0) << json.err;
    const auto j = nlohmann::json::parse(json.out);
    ASSERT_EQ(j.at("sizes").size(), 2U);
    const auto& first = j.at("sizes").at(0);
    EXPECT_EQ(first.at("n"), 8);
    EXPECT_EQ(first.at("boundary"), "periodic");
    EXPECT_EQ(first.at("curve").size(), 5U);
    EXPECT_EQ(first.at("curve").at(0).size(), 5U) << "p, R_h, R_v, R_e, R_b";
    EXPECT_EQ(first.at("observables").at(4).at(1), 1.0) << "P at p = 1";
    EXPECT_EQ(first.at("observables").at(2).at(1), eight.largest[2].mean);
    // The same rows by name, with their errors.
    EXPECT_EQ(first.at("observables_rows").at(2).at("P"), eight.largest[2].mean);
    EXPECT_EQ(first.at("observables_rows").at(2).at("chi_error"), eight.chi[2].error);
    EXPECT_EQ(first.at("curve_rows").at(2).at("R_e"), first.at("curve").at(2).at(3));
    EXPECT_GT(first.at("curve_rows").at(2).at("R_e_error").get<double>(), 0.0);
    EXPECT_EQ(j.at("estimate_pc").at("p_c"), estimate.pc.mean);
    EXPECT_EQ(j.at("estimate_pc").at("crossings").size(), 2U);
    // Two sizes: the line through both crossings, with nothing left to measure its fit by.
    EXPECT_EQ(j.at("estimate_pc").at("degrees_of_freedom"), 0);
    EXPECT_TRUE(j.at("estimate_pc").at("chi_square").is_null()) << "a fit through every point";
    EXPECT_TRUE(j.at("estimate_pc").at("fit_error").is_number())
        << "the crossings' errors, carried";
    EXPECT_EQ(j.at("estimate_pc").at("size_crossings").at("crossings").size(), 1U);
    EXPECT_NEAR(j.at("estimate_pc").at("crossings").at(1).at("residual").get<double>(), 0, 1e-12);
    EXPECT_EQ(j.at("estimate_pc").at("groups"), 60) << "100 asked, at most one a trial";
    const auto& checks = j.at("estimate_pc").at("checks");
    ASSERT_EQ(checks.size(), 2U);
    EXPECT_EQ(checks.at(0).at("observable"), "R_h");
    EXPECT_EQ(checks.at(1).at("target"), torusWrapping({0, 1}).both);
    EXPECT_NEAR(checks.at(1).at("p_c").get<double>(), 0.5927, 0.05);
    EXPECT_NE(j.at("estimate_pc").at("warning").get<std::string>().find("N = 8 is below the 32"),
              std::string::npos);
    EXPECT_NE(j.at("estimate_pc").at("warning").get<std::string>().find("no degree of freedom"),
              std::string::npos);

    // --exponent-nu and --omega set the extrapolation's power, -1/nu - omega, and its correction
    // follows; the cubic lattice's one crossing of two sizes has no slope and no fit's error.
    const Result set =
        stats({"8,12,16", "60", "--boundary", "periodic", "--seed", "4", "--estimate-pc",
               "--exponent-nu", "4/3", "--omega", "1.5", "--fit-correction", "--json"});
    ASSERT_EQ(set.status, 0) << set.err;
    const auto fitted = nlohmann::json::parse(set.out).at("estimate_pc");
    EXPECT_NEAR(fitted.at("exponent").get<double>(), -2.25, 1e-12);
    EXPECT_NEAR(fitted.at("correction_exponent").get<double>(), -3.75, 1e-12);
    EXPECT_NEAR(fitted.at("nu").get<double>(), 4.0 / 3, 1e-12);
    const Result cubic = stats(
        {"4,6", "60", "--lattice", "cubic", "--boundary", "periodic", "--estimate-pc", "--json"});
    ASSERT_EQ(cubic.status, 0) << cubic.err;
    const auto oneCrossing = nlohmann::json::parse(cubic.out).at("estimate_pc");
    for (const char* key : {"target", "slope", "fit_error", "chi_square", "size_crossings"}) {
        EXPECT_TRUE(oneCrossing.at(key).is_null()) << key;
    }
    EXPECT_EQ(oneCrossing.at("p_c"), oneCrossing.at("crossings").at(0).at("p"));
    EXPECT_NE(oneCrossing.at("warning").get<std::string>().find("one crossing"), std::string::npos);

    // One size keeps the one-object shape, with the new keys at the end.
    const Result one = stats({"8", "20", "--boundary", "periodic", "--json"});
    const Json single(one.out);
    ASSERT_TRUE(single.ok) << one.out;
    EXPECT_EQ(single.keys, (std::vector<std::string>{"n", "trials", "seed", "threads", "mean",
                                                     "stddev", "ci95", "seconds", "boundary"}));

    const std::string path = temporaryPath("sizes") + ".svg";
    const Result plotted = stats({"8,16", "20", "--observables", "--plot", path});
    ASSERT_EQ(plotted.status, 0) << plotted.err;
    std::ifstream file(path);
    const std::string svg((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    EXPECT_EQ(xmlProblem(svg), "");
    for (const char* label : {"8 \u00d7 8", "16 \u00d7 16", "largest cluster", "chi"}) {
        EXPECT_NE(svg.find(label), std::string::npos) << label;
    }
}

// The JSON output without what depends on the machine.
nlohmann::json machineFree(const std::string& out) {
    nlohmann::json j = nlohmann::json::parse(out);
    auto strip = [](nlohmann::json& entry) {
        entry.erase("seconds");
        entry.erase("threads");
        entry.erase("ranges");  // a merge's
    };
    if (j.contains("sizes")) {
        j.erase("seconds");
        for (auto& entry : j["sizes"]) {
            strip(entry);
        }
    } else {
        strip(j);
    }
    return j;
}

TEST(StatsCommand, JsonLinesAndProgressOffATerminal) {
    // One object a size, as --json has them, then the estimate's.
    const std::vector<std::string> run = {"8,12", "40", "--boundary", "periodic", "--estimate-pc"};
    auto with = [&](const char* option) {
        std::vector<std::string> args = run;
        args.emplace_back(option);
        return stats(args);
    };
    const Result lines = with("--jsonl");
    ASSERT_EQ(lines.status, 0) << lines.err;
    const auto whole = nlohmann::json::parse(with("--json").out);
    std::istringstream in(lines.out);
    std::vector<nlohmann::json> objects;
    for (std::string line; std::getline(in, line);) {
        objects.push_back(nlohmann::json::parse(line));
    }
    ASSERT_EQ(objects.size(), 3U);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(machineFree(objects[i].dump()), machineFree(whole["sizes"][i].dump()));
    }
    EXPECT_EQ(objects[2]["estimate_pc"], whole["estimate_pc"]);
    EXPECT_EQ(stats({"8", "4", "--json", "--jsonl"}).status, 2);

    // Off a terminal, a line every --progress seconds and none with 0.
    const Result slow = stats({"128", "500", "--threads", "1", "--progress", "0.01"});
    ASSERT_EQ(slow.status, 0);
    EXPECT_EQ(slow.err.rfind("percolation-stats: trials ", 0), 0U) << slow.err;
    EXPECT_NE(slow.err.find("/500 ("), std::string::npos);
    EXPECT_NE(slow.err.find("%) of 128 x 128, 0:0"), std::string::npos) << slow.err;
    EXPECT_NE(slow.err.find(" in, "), std::string::npos);
    EXPECT_NE(slow.err.find(" a second"), std::string::npos);
    EXPECT_EQ(slow.err.find('\r'), std::string::npos);
    EXPECT_EQ(stats({"128", "500", "--threads", "1", "--progress", "0"}).err, "");
    EXPECT_EQ(stats({"8", "4", "--progress", "-1"}).status, 2);
}

TEST(StatsCommand, SavedRangesMergeIntoOneRun) {
    // Square sites (version 2 files), and other lattices and bonds (version 3, with wrap_z on
    // the cubic torus).
    const std::vector<std::vector<std::string>> settings = {
        {"--boundary", "open"},
        {"--boundary", "periodic"},
        {"--boundary", "periodic", "--lattice", "cubic", "--model", "bond"},
        {"--boundary", "open", "--lattice", "honeycomb", "--model", "bond"}};
    for (const std::vector<std::string>& setting : settings) {
        SCOPED_TRACE(setting[1] + " " + (setting.size() > 2 ? setting[3] : ""));
        const std::string a = temporaryPath("a") + ".json";
        const std::string b = temporaryPath("b") + ".json";
        const std::string c = temporaryPath("c") + ".json";
        std::vector<std::string> common = {"--seed", "12"};
        common.insert(common.end(), setting.begin(), setting.end());
        auto run = [&](std::vector<std::string> args) {
            args.insert(args.end(), common.begin(), common.end());
            Result r = stats(args);
            EXPECT_EQ(r.status, 0) << r.err;
            return r;
        };
        run({"10,14", "25", "--save", a});
        run({"10,14", "40", "--first-trial", "25", "--save", b, "--threads", "3"});
        run({"10,14", "15", "--first-trial=65", "--save", c});
        const std::vector<std::string> outputs = {"--json", "--curve", "--points", "7"};
        std::vector<std::string> merge = {"--merge", c, a, b};
        merge.insert(merge.end(), outputs.begin(), outputs.end());
        const Result merged = stats(merge);
        ASSERT_EQ(merged.status, 0) << merged.err;
        std::vector<std::string> whole = {"10,14", "80"};
        whole.insert(whole.end(), outputs.begin(), outputs.end());
        EXPECT_EQ(machineFree(merged.out), machineFree(run(whole).out));

        // The text summary too, but for the time and threads; trials run again agree.
        const Result text = stats({"--merge", a, b, c, "--verify", "4"});
        EXPECT_NE(text.out.find("trials             80\n"), std::string::npos) << text.out;

        // A later range alone says where it starts.
        const Result later = stats({"--merge", b, "--json"});
        EXPECT_EQ(nlohmann::json::parse(later.out)["sizes"][0]["first_trial"], 25);
        for (const std::string& f : {a, b, c}) {
            std::remove(f.c_str());
        }
    }
}

// Rectangles and the second direction are saved (version 4), merged, verified and resumed as
// the square's trials are, and files of another shape or without the directions are refused.
TEST(StatsCommand, SavedRectanglesMergeAndResume) {
    const std::string a = temporaryPath("a") + ".json";
    const std::string b = temporaryPath("b") + ".json";
    const std::string other = temporaryPath("other") + ".json";
    const std::string checkpoint = temporaryPath("checkpoint") + ".json";
    const std::vector<std::string> outputs = {"--json", "--curve", "--points", "7"};
    for (const std::vector<std::string>& shape :
         {std::vector<std::string>{"--shape", "9x4", "--directions"},
          std::vector<std::string>{"--shape", "9x4"}, std::vector<std::string>{"--directions"},
          std::vector<std::string>{"--model", "bond", "--shape", "9x4", "--directions"},
          std::vector<std::string>{"--model", "bond", "--directions"},
          std::vector<std::string>{"--lattice", "triangular", "--shape", "9x4"}}) {
        SCOPED_TRACE(shape.front() + " " + shape.back());
        const bool shaped = std::find(shape.begin(), shape.end(), "--shape") != shape.end();
        auto run = [&](std::vector<std::string> args, const std::string& trials) {
            args.insert(args.end(), shape.begin(), shape.end());
            args.insert(args.end(), {"--seed", "12"});
            if (!shaped) {
                args.emplace_back("6");
            }
            args.push_back(trials);
            return stats(args);
        };
        ASSERT_EQ(run({"--save", a}, "25").status, 0);
        ASSERT_EQ(run({"--save", b, "--first-trial", "25", "--threads", "3"}, "40").status, 0);
        std::ifstream in(a);
        const auto saved = nlohmann::json::parse(in);
        EXPECT_EQ(saved["version"], 6);
        EXPECT_EQ(saved.contains("width"), shaped);
        EXPECT_EQ(saved["runs"][0]["groups"][0].contains("left_right"),
                  shape.back() == "--directions");

        std::vector<std::string> merge = {"--merge", b, a, "--verify", "10"};
        merge.insert(merge.end(), outputs.begin(), outputs.end());
        const Result merged = stats(merge);
        ASSERT_EQ(merged.status, 0) << merged.err;
        const Result whole = run(outputs, "65");
        EXPECT_EQ(machineFree(merged.out), machineFree(whole.out));

        // A checkpoint of the first 10 trials resumes to the whole run's file and output.
        auto part = saved;
        part["complete"] = false;
        auto& groups = part["runs"][0]["groups"];  // a trial each: 25 trials, 100 groups asked
        groups.erase(groups.begin() + 10, groups.end());
        std::vector<std::string> args = shape;
        args.insert(args.end(), {"--seed", "12", "--save", checkpoint, "--json"});
        if (!shaped) {
            args.emplace_back("6");
        }
        args.emplace_back("25");
        part["args"] = args;
        std::ofstream(checkpoint) << part.dump();
        const Result resumed = stats({"--resume", checkpoint});
        ASSERT_EQ(resumed.status, 0) << resumed.err;
        std::ifstream again(checkpoint);
        EXPECT_EQ(nlohmann::json::parse(again)["runs"][0]["groups"], saved["runs"][0]["groups"]);
    }

    // Another width, and the same shape without the second direction.
    ASSERT_EQ(stats({"--shape", "9x4", "20", "--directions", "--save", a}).status, 0);
    const std::pair<std::vector<std::string>, std::string> refused[] = {
        {{"--shape", "8x4", "20", "--directions", "--first-trial", "20", "--save", other},
         "width is 8 in '" + other + "' but 9 in '" + a + "'"},
        {{"--shape", "9x4", "20", "--first-trial", "20", "--save", other},
         "directions is false in '" + other + "' but true in '" + a + "'"},
        {{"4", "20", "--first-trial", "20", "--save", other},
         "width is none in '" + other + "' but 9 in '" + a + "'"},
    };
    for (const auto& [args, message] : refused) {
        ASSERT_EQ(stats(args).status, 0);
        const Result r = stats({"--merge", a, other});
        EXPECT_EQ(r.status, 1) << message;
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
    }
    // A left-right count below the width cannot be.
    std::ifstream in(a);
    auto damaged = nlohmann::json::parse(in);
    damaged["runs"][0]["groups"][3]["left_right"][0] = 8;
    std::ofstream(other) << damaged.dump();
    const Result r = stats({"--merge", other});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("runs[0].groups[3].left_right[0] is '8', expected a whole number from 9 "
                         "to 36"),
              std::string::npos)
        << r.err;
    // One that can be is caught by --verify, which with K of K trials runs every one again.
    auto edited = nlohmann::json::parse(std::ifstream(a));
    auto& count = edited["runs"][0]["groups"][13]["left_right"][0];
    const int was = count;
    count = was < 36 ? was + 1 : was - 1;
    std::ofstream(other) << edited.dump();
    const Result verified = stats({"--merge", other, "--verify", "20"});
    EXPECT_EQ(verified.status, 1);
    EXPECT_NE(
        verified.err.find("--verify: trial 13 of the 9 x 4 grid gives other counts (left_right) "
                          "than '" +
                          other + "' holds"),
        std::string::npos)
        << verified.err;
    for (const std::string& f : {a, b, other, checkpoint}) {
        std::remove(f.c_str());
    }
}

TEST(StatsCommand, TrialsPerSizeRunAndMerge) {
    const std::vector<std::string> outputs = {"--json", "--points", "5"};
    auto run = [&](std::vector<std::string> args) {
        if (args.front() != "--merge") {
            args.insert(args.end(), {"--seed", "12"});
        }
        args.insert(args.end(), outputs.begin(), outputs.end());
        Result r = stats(args);
        EXPECT_EQ(r.status, 0) << r.err;
        return r;
    };
    // Each size as if run alone with its trials.
    const auto both = nlohmann::json::parse(run({"10:50,14:80"}).out);
    EXPECT_EQ(machineFree(both["sizes"][0].dump()), machineFree(run({"10", "50"}).out));
    EXPECT_EQ(machineFree(both["sizes"][1].dump()), machineFree(run({"14", "80"}).out));
    const Result text = stats({"10:50,14:80", "--seed", "12"});
    EXPECT_NE(text.out.find("trials             50\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("trials             80\n"), std::string::npos) << text.out;

    // A part with trials of its own for each size continues one of a count a size.
    const std::string a = temporaryPath("a") + ".json";
    const std::string b = temporaryPath("b") + ".json";
    const std::string ab = temporaryPath("ab") + ".json";
    const std::string gap = temporaryPath("gap") + ".json";
    run({"10,14", "30", "--save", a});
    run({"10:20,14:50", "--first-trial", "30", "--save", b});
    const Result merged = run({"--merge", b, a});
    EXPECT_EQ(machineFree(merged.out), machineFree(run({"10:50,14:80"}).out));
    run({"--merge", a, b, "--save", ab});
    std::ifstream saved(ab);
    const auto file = nlohmann::json::parse(saved);
    EXPECT_EQ(file["version"], 6);
    EXPECT_EQ(file["trials"], nlohmann::json::parse("[50, 80]"));
    EXPECT_EQ(machineFree(run({"--merge", ab}).out), machineFree(merged.out));

    // Each size's trials chain on their own.
    run({"10:30,14:20", "--save", gap});
    const Result refused = stats({"--merge", gap, b});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("cannot merge: trials 20 to 29 of N = 14 are missing between"),
              std::string::npos)
        << refused.err;
    for (const std::string& f : {a, b, ab, gap}) {
        std::remove(f.c_str());
    }

    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case refusals[] = {
        {{"10:50,14", "--seed", "1"}, "N:TRIALS lists give every size its trials"},
        {{"10:50,14:80", "20"}, "N:TRIALS lists give each size its trials, so no TRIALS after"},
        {{"10:0"}, "TRIALS must be a whole number from 1 to 100000000, not '0'"},
        {{"10:"}, "TRIALS must be a whole number from 1 to 100000000, not ''"},
    };
    for (const Case& c : refusals) {
        const Result r = stats(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

TEST(StatsCommand, ClusterSizesAreTheSnapshotsOfTheTrials) {
    const Result text = stats({"16,24", "300", "--seed", "9", "--cluster-sizes", "--p", "0.5,0.6"});
    ASSERT_EQ(text.status, 0) << text.err;
    for (const char* line :
         {"\ncluster sizes at p = 0.500000 (open boundaries, a snapshot a trial)\n",
          "\ncluster sizes at p = 0.600000 (open boundaries", "\nlargest cluster    ",
          "\nfractal dimension  "}) {
        EXPECT_NE(text.out.find(line), std::string::npos) << line << "\n" << text.out;
    }
    const Result json =
        stats({"16,24", "300", "--seed", "9", "--cluster-sizes", "--p", "0.5,0.6", "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    const auto j = nlohmann::json::parse(json.out);
    const auto& snapshot = j.at("sizes").at(1).at("cluster_sizes").at(1);
    const std::vector<ClusterSnapshot> library =
        sampleClusters({24, 300, 9, 1, 0, {0.5, 0.6}, Boundary::open});
    EXPECT_EQ(snapshot.at("p"), 0.6);
    EXPECT_EQ(snapshot.at("largest_mass"), library[1].largestMass.mean);
    EXPECT_EQ(snapshot.at("bins").at(2).at("n_s"), library[1].bins[2].perSite.mean);
    EXPECT_EQ(snapshot.at("bins").at(2).at("radius_of_gyration_error"),
              library[1].bins[2].radius.error);
    EXPECT_TRUE(snapshot.at("tau").is_null()) << "no bins from s = 256 on a 24 x 24 grid";
    // --tau-range moves the window of every fit: the library's fits of the same snapshot.
    const Result ranged = stats({"24", "300", "--seed", "9", "--cluster-sizes", "--p", "0.5,0.6",
                                 "--json", "--tau-range", "2:63"});
    ASSERT_EQ(ranged.status, 0) << ranged.err;
    const auto r = nlohmann::json::parse(ranged.out).at("cluster_sizes").at(1);
    const TauFits fits = fitTaus(library[1], {2, 63});
    ASSERT_TRUE(fits.plain && fits.corrected);
    EXPECT_EQ(r.at("tau").at("value"), fits.plain->exponent.mean);
    EXPECT_EQ(r.at("tau").at("from"), 2);
    EXPECT_EQ(r.at("tau").at("to"), 63);
    EXPECT_EQ(r.at("tau_corrected").at("value"), fits.corrected->fit.exponent.mean);
    EXPECT_EQ(r.at("tau_corrected").at("b_error"), fits.corrected->amplitude.error);
    EXPECT_EQ(r.at("tau_corrected").at("omega"), 72.0 / 91.0);
    ASSERT_EQ(r.at("tau_by_window").size(), fits.byWindow.size());
    EXPECT_EQ(r.at("tau_by_window").at(0).at("from"), 1) << "from s = 1, whatever the window";
    const Result rangedText =
        stats({"24", "300", "--seed", "9", "--cluster-sizes", "--p", "0.6", "--tau-range", "2:63"});
    for (const char* line : {"\ntau                ", "\ntau, corrected     ",
                             "Omega = 72/91 (2-D) = 0.7912\n", "\ntau by window      "}) {
        EXPECT_NE(rangedText.out.find(line), std::string::npos) << line << "\n" << rangedText.out;
    }
    // d_f from the two sizes' largest clusters at the first p.
    EXPECT_EQ(j.at("fractal_dimension").at("from"), 16);
    EXPECT_EQ(j.at("fractal_dimension").at("degrees_of_freedom"), 0);
    const Result torus = stats({"12", "50", "--cluster-sizes", "--boundary", "periodic", "--json"});
    const auto t = nlohmann::json::parse(torus.out).at("cluster_sizes").at(0);
    EXPECT_EQ(t.at("p"), 0.592746) << "p_c unless --p";
    EXPECT_TRUE(t.at("largest_radius_of_gyration").is_null()) << "no radii on the torus";
    // Square bonds and triangular sites: their own snapshots, at their own p_c = 1/2.
    for (const auto& [lattice, model] : {std::pair{LatticeKind::square, Model::bond},
                                         std::pair{LatticeKind::triangular, Model::site}}) {
        SCOPED_TRACE(std::string(latticeName(lattice)) + " " + modelName(model));
        const Result other =
            stats({"12", "50", "--seed", "9", "--cluster-sizes", "--json", "--lattice",
                   latticeName(lattice), "--model", modelName(model)});
        ASSERT_EQ(other.status, 0) << other.err;
        const auto o = nlohmann::json::parse(other.out).at("cluster_sizes").at(0);
        const std::vector<ClusterSnapshot> own =
            sampleClusters({12, 50, 9, 1, 0, {0.5}, Boundary::open, lattice, model});
        EXPECT_EQ(o.at("p"), 0.5);
        EXPECT_EQ(o.at("largest_mass"), own[0].largestMass.mean);
        EXPECT_EQ(o.at("bins").at(1).at("n_s"), own[0].bins[1].perSite.mean);
    }
}

TEST(StatsCommand, MergesListTheirRangesVerifyAndSaveInStages) {
    const std::string a = temporaryPath("a") + ".json";
    const std::string b = temporaryPath("b") + ".json";
    const std::string c = temporaryPath("c") + ".json";
    const std::string ab = temporaryPath("ab") + ".json";
    const std::string edited = temporaryPath("edited") + ".json";
    for (const std::string boundary : {"open", "periodic"}) {
        SCOPED_TRACE(boundary);
        auto run = [&](std::vector<std::string> args) {
            args.insert(args.end(), {"--boundary", boundary});
            Result r = stats(args);
            EXPECT_EQ(r.status, 0) << r.err;
            return r;
        };
        run({"12", "20", "--save", a});
        run({"12", "20", "--first-trial", "20", "--save", b});
        run({"12", "20", "--first-trial", "40", "--save", c});

        // With a gap: refused, or with --allow-gaps the ranges are listed.
        EXPECT_EQ(stats({"--merge", a, c}).status, 1);
        const Result gaps = stats({"--merge", c, a, "--allow-gaps", "--json"});
        ASSERT_EQ(gaps.status, 0) << gaps.err;
        const auto j = nlohmann::json::parse(gaps.out);
        EXPECT_EQ(j["ranges"], nlohmann::json::parse("[[0, 19], [40, 59]]"));
        EXPECT_EQ(j["trials"], 40);
        const Result text = stats({"--merge", a, c, "--allow-gaps"});
        EXPECT_NE(text.out.find("ranges             0-19, 40-59\n"), std::string::npos);
        EXPECT_EQ(stats({"--merge", a, c, "--allow-gaps", "--save", ab}).status, 1);

        // In stages: a and b saved as one, then with c, as one run of all 60.
        ASSERT_EQ(stats({"--merge", a, b, "--save", ab}).status, 0);
        const Result staged = stats({"--merge", ab, c, "--json"});
        ASSERT_EQ(staged.status, 0) << staged.err;
        EXPECT_EQ(nlohmann::json::parse(staged.out)["ranges"], nlohmann::json::parse("[[0, 59]]"));
        EXPECT_EQ(machineFree(staged.out), machineFree(run({"12", "60", "--json"}).out));

        // --verify runs groups of trials again and says so: the files as written pass, a count
        // moved from one group to another does not. A range moved is damage.
        const Result verified = stats({"--merge", a, b, c, "--verify", "30"});
        EXPECT_EQ(verified.status, 0);
        EXPECT_NE(verified.err.find("verified: 30 groups of trials (30 trials) ran again to the "
                                    "counts the files hold"),
                  std::string::npos)
            << verified.err;
        std::ifstream in(c);
        auto moved = nlohmann::json::parse(in);
        moved["first_trial"] = 20;
        std::ofstream(edited) << moved.dump();
        const Result damaged = stats({"--merge", a, edited});
        EXPECT_EQ(damaged.status, 1);
        EXPECT_NE(damaged.err.find("runs[0].groups[0].first is '40', expected a whole number from "
                                   "20 to 20"),
                  std::string::npos)
            << damaged.err;
        auto changed = nlohmann::json::parse(std::ifstream(b));
        auto& count = changed["runs"][0]["groups"][2]["spans"][0];  // trial 22's, a group of one
        count = count.get<int>() + (count.get<int>() < 100 ? 1 : -1);
        std::ofstream(edited) << changed.dump();
        const Result caught = stats({"--merge", a, edited, "--verify", "1000"});
        EXPECT_EQ(caught.status, 1);
        EXPECT_NE(caught.err.find("--verify: trial 22 of the 12 x 12 grid gives other counts "
                                  "(spans) than '" +
                                  edited + "' holds"),
                  std::string::npos)
            << caught.err;
    }
    for (const std::string& f : {a, b, c, ab, edited}) {
        std::remove(f.c_str());
    }
}

// A group of trials may begin in one part's file and end in the next: --verify names both
// where it differs, not the first alone (it named the part that held the group's start).
TEST(StatsCommand, VerifyNamesEveryFileOfAGroupThatDiffers) {
    std::vector<std::string> parts;
    for (int k = 1; k <= 3; ++k) {
        parts.push_back(temporaryPath("part") + std::to_string(k) + ".json");
        const std::string part = std::to_string(k) + "/3";
        ASSERT_EQ(stats({"12", "300", "--part", part, "--save", parts.back()}).status, 0);
    }
    // 100 groups of 3 trials, parts of 100: group 33 is trials 99 to 101, the first two
    // parts'. Its count in the second part's file is changed, its trials left as they were.
    auto changed = nlohmann::json::parse(std::ifstream(parts[1]));
    auto& count = changed["runs"][0]["groups"][0]["spans"][0];
    count = count.get<int>() + (count.get<int>() < 100 ? 1 : -1);
    const std::string edited = temporaryPath("part2-edited") + ".json";
    std::ofstream(edited) << changed.dump();
    const Result caught = stats({"--merge", parts[0], edited, parts[2], "--verify", "100"});
    EXPECT_EQ(caught.status, 1);
    EXPECT_NE(caught.err.find("--verify: trials 99 to 101 of the 12 x 12 grid give other counts "
                              "(spans) than '" +
                              parts[0] + "' and '" + edited + "' hold"),
              std::string::npos)
        << caught.err;
    for (const std::string& f : {parts[0], parts[1], parts[2], edited}) {
        std::remove(f.c_str());
    }
}

TEST(StatsCommand, ExactFiguresStandBesideTheTrials) {
    const ExactFigures exact = exactFigures(spanningCounts(6));
    const Result text = stats({"6", "4000", "--exact", "--points", "5"});
    ASSERT_EQ(text.status, 0) << text.err;
    const ThresholdSummary s = summarize(runTrials({6, 4000, limits::defaultSeed, 2}), 6);
    const double errors = (s.mean - exact.meanThreshold) / (*s.stddev / std::sqrt(4000.0));
    EXPECT_NE(text.out.find("exact mean         " + fixedDecimals(exact.meanThreshold, 6) +
                            ", Monte Carlo "),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find(" standard errors)\nexact deviation    " +
                            fixedDecimals(exact.stddev, 6) + "\n"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("(" + std::string(errors >= 0 ? "+" : "") + fixedDecimals(errors, 2)),
              std::string::npos)
        << text.out;
    const auto curve = exactCurve(exact, 5);
    EXPECT_NE(text.out.find("\n0.500000  "), std::string::npos);
    EXPECT_NE(text.out.find("  " + fixedDecimals(curve[2].second, 6) + "  "), std::string::npos)
        << text.out;

    const Result json = stats({"6", "4000", "--exact", "--curve", "--points", "5", "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    const auto j = nlohmann::json::parse(json.out);
    EXPECT_DOUBLE_EQ(j["exact"]["mean"].get<double>(), exact.meanThreshold);
    EXPECT_NEAR(j["exact"]["difference_in_errors"].get<double>(), errors, 1e-9);
    EXPECT_DOUBLE_EQ(j["exact"]["curve"][2][1].get<double>(), curve[2].second);

    const std::pair<std::vector<std::string>, std::string> refused[] = {
        {{"12", "10", "--exact"}, "--exact takes sizes up to 11, not 12"},
        {{"11", "10", "--exact", "--model", "bond"},
         "--exact takes sizes up to 10 on the square lattice (bond), not 11"},
        {{"12", "10", "--exact", "--lattice", "triangular"},
         "--exact takes sizes up to 11 on the triangular lattice (site), not 12"},
        {{"8", "10", "--exact", "--boundary", "periodic"},
         "--exact takes sizes up to 7 on the torus, not 8"},
        {{"--cost", "3", "--exact"}, "do not go with --cost"},
    };
    for (const auto& [args, message] : refused) {
        const Result r = stats(args);
        EXPECT_EQ(r.status, 2) << message;
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
    }
}

// Square bonds and triangular sites: their own exact figures beside their own trials, open and
// on the torus.
TEST(StatsCommand, ExactFiguresOfBondsAndTriangularSitesStandBesideTheTrials) {
    for (const auto& [lattice, model, boundary] :
         {std::tuple{LatticeKind::square, Model::bond, Boundary::open},
          std::tuple{LatticeKind::triangular, Model::site, Boundary::open},
          std::tuple{LatticeKind::square, Model::bond, Boundary::periodic},
          std::tuple{LatticeKind::triangular, Model::site, Boundary::periodic}}) {
        SCOPED_TRACE(std::string(latticeName(lattice)) + " " + modelName(model) + " " +
                     boundaryName(boundary));
        const int n = boundary == Boundary::open ? 6 : 4;
        const ExactFigures exact =
            exactFigures(boundary == Boundary::open ? latticeCounts(lattice, model, n, n)
                                                    : latticeWrappingCounts(lattice, model, n));
        const Result r = stats({std::to_string(n), "4000", "--exact", "--curve", "--points", "3",
                                "--json", "--lattice", latticeName(lattice), "--model",
                                modelName(model), "--boundary", boundaryName(boundary)});
        ASSERT_EQ(r.status, 0) << r.err;
        const auto j = nlohmann::json::parse(r.out);
        EXPECT_DOUBLE_EQ(j["exact"]["mean"].get<double>(), exact.meanThreshold);
        EXPECT_DOUBLE_EQ(j["exact"]["curve"][1][1].get<double>(), exactCurve(exact, 3)[1].second);
        // The trials are of the same lattice and model: within a few standard errors.
        EXPECT_LT(std::abs(j["exact"]["difference_in_errors"].get<double>()), 4.5);
    }
}

// On the torus: the exact mean first wrap either way, and R_e beside the trials' with the
// difference in standard errors, in text, JSON and the plot.
TEST(StatsCommand, ExactFiguresOfTheTorusStandBesideTheTrials) {
    const ExactFigures exact = exactFigures(wrappingCounts(5));
    const std::vector<std::string> run = {"5",       "4000",    "--boundary", "periodic",
                                          "--exact", "--curve", "--points",   "5"};
    const Result text = stats(run);
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("exact mean         " + fixedDecimals(exact.meanThreshold, 6) +
                            ", Monte Carlo "),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("exact deviation    " + fixedDecimals(exact.stddev, 6) + "\n"),
              std::string::npos)
        << text.out;
    const auto curve = exactCurve(exact, 5);
    EXPECT_NE(text.out.find("R_b       error     exact R_e difference in standard errors\n"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("  " + fixedDecimals(curve[2].second, 6) + "  "), std::string::npos)
        << text.out;

    std::vector<std::string> json = run;
    json.emplace_back("--json");
    const Result j = stats(json);
    ASSERT_EQ(j.status, 0) << j.err;
    const auto parsed = nlohmann::json::parse(j.out);
    EXPECT_DOUBLE_EQ(parsed["exact"]["mean"].get<double>(), exact.meanThreshold);
    EXPECT_DOUBLE_EQ(parsed["exact"]["curve"][2][1].get<double>(), curve[2].second);

    const std::string path = temporaryPath("exact-torus") + ".svg";
    std::vector<std::string> plot = run;
    plot.insert(plot.end(), {"--plot", path});
    ASSERT_EQ(stats(plot).status, 0);
    std::ifstream file(path);
    const std::string svg((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    EXPECT_NE(svg.find("R_e, exact"), std::string::npos);
    EXPECT_NE(svg.find("R_e, Monte Carlo"), std::string::npos);
    EXPECT_NE(svg.find("<circle"), std::string::npos);
}

// A requeued job runs its command again over its own checkpoint: the run goes on from it and
// ends as the uninterrupted run; another command's checkpoint is refused and left as it was.
TEST(StatsCommand, ARunOverItsOwnCheckpointGoesOnFromIt) {
    const std::string file = temporaryPath("requeued") + ".json";
    const std::vector<std::string> command = {"8", "30", "--save", file, "--json"};
    const Result whole = stats(command);
    ASSERT_EQ(whole.status, 0) << whole.err;
    std::ifstream in(file);
    const auto saved = nlohmann::json::parse(in);
    in.close();
    // Its first 10 trials (groups of one), in this version or an earlier one's trials.
    auto checkpoint = [&](int version) {
        auto part = saved;
        part["complete"] = false;
        auto& groups = part["runs"][0]["groups"];
        groups.erase(groups.begin() + 10, groups.end());
        if (version < 6) {
            part = perTrial(part, version);
        }
        std::ofstream(file) << part.dump();
        return part.dump();
    };
    // Requeued where the machine differs, the command may run on other threads, with other
    // checkpoints or another time limit: the run is the same.
    std::vector<std::string> elsewhere = command;
    elsewhere.insert(elsewhere.end(), {"--threads", "3", "--checkpoint", "10"});
    for (const auto& [version, args] :
         {std::pair{6, command}, std::pair{5, command}, std::pair{6, elsewhere}}) {
        SCOPED_TRACE(version);
        checkpoint(version);
        const Result again = stats(args);
        ASSERT_EQ(again.status, 0) << again.err;
        EXPECT_NE(
            again.err.find("is the checkpoint of this command, not finished: going on from it"),
            std::string::npos)
            << again.err;
        EXPECT_EQ(machineFree(again.out), machineFree(whole.out));
        std::ifstream continued(file);
        EXPECT_EQ(nlohmann::json::parse(continued)["runs"][0]["groups"],
                  saved["runs"][0]["groups"]);
    }

    const std::string shown = "'" + file + "'";
    struct Case {
        int version;
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<Case> cases = {
        {5,
         {"8", "31", "--save", file},
         shown + " is the checkpoint of an unfinished run of '8 30 --save " + file +
             " --json', not of '8 31 --save " + file + "': continue it with --resume " + shown +
             ", or save elsewhere"},
        {4, command,
         shown + " is the checkpoint of an unfinished run of the shuffled opening order (file "
                 "version 4), which this program no longer draws: remove it, or save elsewhere"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const std::string before = checkpoint(c.version);
        const Result r = stats(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "percolation-stats: " + c.message + "\n");
        std::ifstream left(file);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(left), {}), before);
    }
    // Over its own finished file the command reads its figures, runs nothing, and leaves it.
    {
        std::ofstream(file) << saved.dump();
        const Result finished = stats(command);
        ASSERT_EQ(finished.status, 0) << finished.err;
        EXPECT_NE(finished.err.find("holds this command's finished run: its figures are read from "
                                    "it, not run again"),
                  std::string::npos)
            << finished.err;
        auto figures = machineFree(finished.out);
        EXPECT_TRUE(figures.contains("mean")) << finished.out;
        figures.erase("ranges");  // as a merge says them
        EXPECT_EQ(figures, machineFree(whole.out));
        std::ifstream kept(file);
        EXPECT_EQ(nlohmann::json::parse(kept), saved);
    }
    // A command line too long to be shown whole: the refusal says where the two part.
    checkpoint(6);
    const Result r = stats({"8", "31", "--save", file, "--json", "--threads", "1", "--progress",
                            "0", "--seed", "592746", "--points", "11"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("...' (they part at argument 2: '30' against '31'): continue it with"),
              std::string::npos)
        << r.err;
}

// Files of the shuffled order (versions 2 to 4) hold trials this program no longer draws: they
// merge among themselves, saved in their own version, but are not run again.
TEST(StatsCommand, FilesOfTheShuffledOrderMergeButDoNotRunAgain) {
    const std::string a = temporaryPath("a") + ".json";
    const std::string b = temporaryPath("b") + ".json";
    const std::string ab = temporaryPath("ab") + ".json";
    ASSERT_EQ(stats({"8", "10", "--save", a}).status, 0);
    ASSERT_EQ(stats({"8", "10", "--first-trial", "10", "--save", b}).status, 0);
    const Result current = stats({"--merge", a, b, "--json"});
    ASSERT_EQ(current.status, 0);
    for (const std::string& file : {a, b}) {
        std::ifstream in(file);
        auto j = perTrial(nlohmann::json::parse(in), 2);
        in.close();
        j.erase("lattice");
        j.erase("model");
        j.erase("directions");
        std::ofstream(file) << j.dump();
    }
    const Result earlier = stats({"--merge", a, b, "--json", "--save", ab});
    ASSERT_EQ(earlier.status, 0) << earlier.err;
    EXPECT_EQ(machineFree(earlier.out), machineFree(current.out));
    std::ifstream saved(ab);
    const auto merged = nlohmann::json::parse(saved);
    EXPECT_EQ(merged["version"], 6);
    EXPECT_EQ(merged["shuffled_order"], true);
    const std::string refusal =
        "holds trials of the shuffled opening order (file version 2), which this program no "
        "longer draws";
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"--merge", a, b, "--verify", "3"}, "--verify: '" + a + "' " + refusal},
        {{"--resume", a}, "'" + a + "' " + refusal + ": it cannot be resumed"},
        {{"--merge", ab, "--verify", "3"}, "--verify: '" + ab + "' holds trials of the shuffled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        const Result r = stats(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

TEST(StatsCommand, MergeRefusesFilesThatDoNotFit) {
    const std::string a = temporaryPath("a") + ".json";
    const std::string other = temporaryPath("other") + ".json";
    const std::string bad = temporaryPath("bad") + ".json";
    ASSERT_EQ(stats({"8", "10", "--save", a}).status, 0);
    auto write = [](const std::string& path, const std::string& text) {
        std::ofstream(path) << text;
    };
    struct Case {
        std::vector<std::string> files;
        std::string message;
        std::function<void()> prepare;
    };
    // A copy of a's file with one field edited, as another range. Its 10 trials are 10 groups
    // of one: an edit that makes it an earlier version sees each trial's count as "counts".
    auto edited = [&](const std::function<void(nlohmann::json&)>& edit) {
        return [&, edit] {
            std::ifstream in(a);
            auto j = nlohmann::json::parse(in);
            j["first_trial"] = 10;
            auto& run = j["runs"][0];
            run["counts"] = nlohmann::json::array();
            for (auto& group : run["groups"]) {
                group["first"] = group["first"].get<int>() + 10;
                run["counts"].push_back(group["spans"][0]);
            }
            edit(j);
            run.erase(j["version"] == 6 ? "counts" : "groups");
            write(bad, j.dump());
        };
    };
    const std::vector<Case> cases = {
        {{a, a}, "their trials overlap (0 to 9 and 0 to 9)", [] {}},
        {{a, other},
         "cannot merge: trials 10 to 19 are missing between '" + a + "' (0 to 9) and '" + other +
             "' (20 to 29); --allow-gaps merges what there is",
         [&] {
             ASSERT_EQ(stats({"8", "10", "--first-trial", "20", "--save", other}).status, 0);
         }},
        {{a, other},
         "seed is 1 in '" + other + "' but 592746 in '" + a + "'",
         [&] {
             ASSERT_EQ(
                 stats({"8", "10", "--seed", "1", "--first-trial", "10", "--save", other}).status,
                 0);
         }},
        {{a, other},
         "cannot merge: trials 0 to 9 of N = 9 are missing, before '" + other +
             "' (10 to 19); --allow-gaps merges what there is",
         [&] {
             ASSERT_EQ(stats({"8,9", "10", "--first-trial", "10", "--save", other}).status, 0);
         }},
        {{a, bad}, "is damaged: not the JSON --save writes", [&] { write(bad, "{\"format\": "); }},
        {{a, bad}, "is not a file of saved trials", [&] { write(bad, "[1, 2]"); }},
        {{a, bad},
         "was made with the earlier opening order, which was not uniform; run its trials again",
         [&] { write(bad, "{\"format\": \"percolation-stats trials\", \"version\": 1}"); }},
        {{a, bad},
         "is of version '7'; this program reads versions 2 to 6",
         [&] { write(bad, "{\"format\": \"percolation-stats trials\", \"version\": 7}"); }},
        {{a, bad},
         "was made by an earlier release of format 3, whose files do not name their lattice and "
         "model: this program cannot tell what its trials are, so run them again",
         edited([](nlohmann::json& j) {
             j["version"] = 3;
             j.erase("lattice");
             j.erase("model");
         })},
        {{a, bad},
         "cannot merge '" + a + "' with '" + bad +
             "' holds trials of the shuffled opening order (file version 3), which this program "
             "no longer draws and which are not its trials",
         edited([](nlohmann::json& j) { j["version"] = 3; })},
        {{a, other},
         "lattice is triangular in '" + other + "' but square in '" + a + "'",
         [&] {
             ASSERT_EQ(stats({"8", "10", "--first-trial", "10", "--lattice", "triangular", "--save",
                              other})
                           .status,
                       0);
         }},
        {{a, other},
         "model is bond in '" + other + "' but site in '" + a + "'",
         [&] {
             ASSERT_EQ(stats({"8", "10", "--first-trial", "10", "--model", "bond", "--save", other})
                           .status,
                       0);
         }},
        {{a, bad},
         "is damaged: lattice is '\"kagome\"', expected one of square, triangular, honeycomb or "
         "cubic",
         edited([](nlohmann::json& j) {
             j["version"] = 3;
             j["lattice"] = "kagome";
             j["model"] = "site";
         })},
        {{a, bad},
         "is damaged: model is missing, expected site or bond",
         edited([](nlohmann::json& j) { j.erase("model"); })},
        {{a, bad},
         "is damaged: runs[0].counts[3] is '113', expected a whole number from 7 to 112 (open "
         "bonds when the grid first spans)",
         edited([](nlohmann::json& j) {
             j["version"] = 3;
             j["lattice"] = "square";
             j["model"] = "bond";
             j["runs"][0]["counts"][3] = 113;
         })},
        {{a, bad},
         "is damaged: trials is '[10,10]', expected a list of 1 counts of trials, one a size",
         edited([](nlohmann::json& j) {
             j["version"] = 3;
             j["lattice"] = "square";
             j["model"] = "site";
             j["trials"] = {10, 10};
         })},
        {{a, bad},
         "is damaged: runs[0].counts is 10 counts, expected 12, one a trial",
         edited([](nlohmann::json& j) {
             j["version"] = 3;
             j["lattice"] = "square";
             j["model"] = "site";
             j["trials"] = {12};
         })},
        {{a, bad},
         "is damaged: runs[0].groups[3].spans[0] is '65', expected a whole number from 8 to 64 "
         "(open cells when the grid first spans)",
         edited([](nlohmann::json& j) { j["runs"][0]["groups"][3]["spans"][0] = 65; })},
        {{a, bad},
         "is damaged: runs[0].groups[0].spans[0] is '7', expected a whole number from 8 to 64",
         edited([](nlohmann::json& j) { j["runs"][0]["groups"][0]["spans"][0] = 7; })},
        {{a, bad},
         "is damaged: runs[0].groups[2].spans[0] is '30.5', expected a whole number",
         edited([](nlohmann::json& j) { j["runs"][0]["groups"][2]["spans"][0] = 30.5; })},
        {{a, bad},
         "is damaged: runs[0].groups[4].spans[1] is '2', expected a whole number from 1 to 1",
         edited([](nlohmann::json& j) {
             j["runs"][0]["groups"][4]["spans"] = {20, 2};
         })},
        {{a, bad},
         "is damaged: runs[0].groups is 9 trials, expected 10",
         edited([](nlohmann::json& j) { j["runs"][0]["groups"].erase(9); })},
        {{a, bad},
         "is damaged: runs[0].counts is 9 counts, expected 10, one a trial",
         edited([](nlohmann::json& j) {
             j["version"] = 5;
             j["runs"][0]["counts"].erase(0);
         })},
        {{a, bad},
         "is damaged: trials is '9.5', expected a whole number from 1 to 100000000",
         edited([](nlohmann::json& j) { j["trials"] = 9.5; })},
        {{a, bad},
         "is damaged: first_trial is '-10', expected a whole number from 0 to",
         edited([](nlohmann::json& j) { j["first_trial"] = -10; })},
        {{a, bad},
         "is damaged: runs[0].seconds is '-2.0', expected a number of seconds, 0 or more",
         edited([](nlohmann::json& j) { j["runs"][0]["seconds"] = -2.0; })},
        {{a, bad},
         "is damaged: runs[0].threads is '-1', expected a whole number from 0 to 4096",
         edited([](nlohmann::json& j) { j["runs"][0]["threads"] = -1; })},
        {{a, bad},
         "is damaged: runs[0].n is '9', expected a whole number from 8 to 8",
         edited([](nlohmann::json& j) { j["runs"][0]["n"] = 9; })},
        {{a, bad},
         "is damaged: boundary is '\"torus\"', expected \"open\" or \"periodic\"",
         edited([](nlohmann::json& j) { j["boundary"] = "torus"; })},
        {{a, bad},
         "is damaged: seed is missing, expected a whole number",
         edited([](nlohmann::json& j) { j.erase("seed"); })},
        {{a, temporaryPath("missing")}, "cannot read", [] {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        c.prepare();
        std::vector<std::string> args = {"--merge"};
        args.insert(args.end(), c.files.begin(), c.files.end());
        const Result r = stats(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "") << "nothing is written";
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
    }
    // The estimate asks of merged files what it asks of a run: an open grid's spanning was
    // fitted as the torus's wrapping, and one size failed after its summary.
    const std::pair<std::vector<std::string>, std::string> unestimated[] = {
        {{"8,16", "10"}, "--estimate-pc needs --boundary periodic"},
        {{"--shape", "16x8", "10"}, "--estimate-pc needs --boundary periodic"},
        {{"8", "10", "--boundary", "periodic"},
         "--estimate-pc needs two or more different sizes, as in 32,64,128"},
        // Files of one trial a size are merged, but not estimated from: no jackknife has one.
        {{"8,16", "1", "--boundary", "periodic"},
         "--estimate-pc needs 2 or more trials of each size, for its jackknife over groups of "
         "them, not 1 of N = 8"},
    };
    for (const auto& [args, message] : unestimated) {
        std::vector<std::string> save = args;
        save.insert(save.end(), {"--save", other});
        ASSERT_EQ(stats(save).status, 0);
        EXPECT_EQ(stats({"--merge", other}).status, 0);
        const Result estimated = stats({"--merge", other, "--estimate-pc"});
        EXPECT_EQ(estimated.status, 1);
        EXPECT_EQ(estimated.out, "");
        EXPECT_EQ(estimated.err, "percolation-stats: the files' trials: " + message + "\n");
    }
    for (const std::string& f : {a, other, bad}) {
        std::remove(f.c_str());
    }
}

TEST(StatsCommand, ResumeRefusesFilesItCannotContinue) {
    const std::string saved = temporaryPath("resume") + ".json";
    ASSERT_EQ(stats({"8", "10", "--save", saved, "--checkpoint", "5"}).status, 0);
    std::ifstream in(saved);
    const auto original = nlohmann::json::parse(in);
    struct Case {
        std::string message;
        std::function<void(nlohmann::json&)> edit;
    };
    const std::vector<Case> cases = {
        {"keeps no command line to resume", [](nlohmann::json& j) { j.erase("args"); }},
        // As a merge saves it: the reason was once said to be an earlier version's file.
        {"keeps no command line to resume: it holds a merge's trials or an earlier version's",
         [](nlohmann::json& j) { j["args"] = nlohmann::json::array(); }},
        {"is damaged: its command line is refused: TRIALS must be a whole number",
         [](nlohmann::json& j) { j["args"][1] = "ten"; }},
        {"is damaged: its command line is not one of a run with --save",
         [](nlohmann::json& j) {
             j["args"] = {"8", "10"};
         }},
        {"is damaged: its trials are not those of its command line",
         [](nlohmann::json& j) { j["seed"] = 4; }},
        {"is damaged: runs[0].groups is 9 trials, expected 10",
         [](nlohmann::json& j) {
             j["complete"] = true;
             j["runs"][0]["groups"].erase(9);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        nlohmann::json j = original;
        c.edit(j);
        std::ofstream(saved) << j.dump();
        const Result r = stats({"--resume", saved});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
    }
    // A checkpoint with some of its trials continues to the run's own file.
    nlohmann::json partial = original;
    partial["complete"] = false;
    partial["runs"][0]["groups"].erase(partial["runs"][0]["groups"].begin() + 4,
                                       partial["runs"][0]["groups"].end());
    std::ofstream(saved) << partial.dump();
    EXPECT_EQ(stats({"--resume", saved}).status, 0);
    std::ifstream again(saved);
    const auto resumed = nlohmann::json::parse(again);
    EXPECT_EQ(resumed["runs"][0]["groups"], original["runs"][0]["groups"]);
    EXPECT_EQ(resumed["complete"], true);
    std::remove(saved.c_str());
}

// A stop once the trials are run: during the last size's figures (a long curve, the snapshots)
// it ends the run as one during the trials does, keeping every trial; and the saved file is
// whole before the estimate is made, so a stop then loses nothing.
TEST(StatsCommand, StopsAfterTheTrialsKeepThem) {
    const std::string saved = temporaryPath("stopped") + ".json";
    const std::vector<std::string> run = {"12,16", "300", "--seed", "5", "--json", "--points", "9"};
    std::vector<std::string> args = run;
    args.insert(args.end(), {"--save", saved});
    std::ostringstream out;
    std::ostringstream err;
    StatsEnvironment env(out, err);
    env.hardwareThreads = 2;
    env.availableMemory = 1ULL << 34;
    stats::Interrupt interrupt;
    env.interrupt = &interrupt;
    // SIGTERM arrives as the last trial of the last size finishes.
    env.study = [&](const StudySettings& s, std::atomic<std::int64_t>* done) {
        StudyResult r = runStudy(s, done);
        if (s.n == 16 && s.firstTrial + static_cast<std::uint64_t>(s.trials) == 300) {
            interrupt.signal = SIGTERM;
            interrupt.requested = true;
        }
        return r;
    };
    EXPECT_EQ(runStatsCommand(args, env), 128 + SIGTERM);
    EXPECT_EQ(err.str(), "percolation-stats: stopped by SIGTERM: 600 of 600 trials kept in '" +
                             saved + "'; continue with: percolation-stats --resume '" + saved +
                             "'\n");
    std::ifstream in(saved);
    const auto checkpoint = nlohmann::json::parse(in);
    EXPECT_EQ(checkpoint["complete"], false);
    ASSERT_EQ(checkpoint["runs"].size(), 2U);
    std::int64_t held = 0;
    for (const auto& group : checkpoint["runs"][1]["groups"]) {
        held += group["trials"].get<std::int64_t>();
    }
    EXPECT_EQ(held, 300);
    const Result resumed = stats({"--resume", saved});
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(machineFree(resumed.out), machineFree(stats(run).out));

    // The estimate is printed (and flushed) after it is computed: by then the file is whole.
    struct Watching : std::stringbuf {
        std::string file;
        std::optional<bool> wholeAtEstimate;
        int sync() override {
            if (!wholeAtEstimate && str().find("p_c estimate") != std::string::npos) {
                std::ifstream saved(file);
                std::string text((std::istreambuf_iterator<char>(saved)),
                                 std::istreambuf_iterator<char>());
                wholeAtEstimate = text.find("\"complete\":true") != std::string::npos;
            }
            return 0;
        }
    } watching;
    watching.file = saved;
    std::remove(saved.c_str());
    std::ostream watched(&watching);
    StatsEnvironment estimating(watched, err);
    estimating.hardwareThreads = 2;
    estimating.availableMemory = 1ULL << 34;
    ASSERT_EQ(
        runStatsCommand({"8,12", "200", "--boundary", "periodic", "--estimate-pc", "--save", saved},
                        estimating),
        0);
    EXPECT_EQ(watching.wholeAtEstimate, std::optional<bool>(true));
    std::remove(saved.c_str());
}

TEST(StatsCommand, UnwritablePlotFailsBeforeTheTrials) {
    const std::string path = temporaryPath("no-such-dir") + "/plot.svg";
    const Result r = stats({"16", "20", "--plot", path});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("percolation-stats: cannot write '" + path + "'"), std::string::npos)
        << r.err;
}

TEST(XmlCheck, CatchesMalformedDocuments) {
    EXPECT_EQ(xmlProblem("<a x=\"1\"><b/></a>"), "");
    EXPECT_NE(xmlProblem("<a><b></a>"), "");
    EXPECT_NE(xmlProblem("<a x=1></a>"), "");
    EXPECT_NE(xmlProblem("<a>&</a>"), "");
    EXPECT_NE(xmlProblem("<a>"), "");
}

// A job array's parts of one planned run merge to that run's figures to the bit, the
// jackknife's too, since each part's trials keep the whole run's groups; a part missing, the
// first and the last too, is refused.
TEST(StatsCommand, PartsOfOneRunMergeToItAndNoneMayBeMissing) {
    const std::vector<std::string> run = {"8,12",     "103",           "--boundary",
                                          "periodic", "--estimate-pc", "--json"};
    std::vector<std::string> files;
    for (int k = 1; k <= 4; ++k) {
        files.push_back(temporaryPath("part") + "-" + std::to_string(k) + ".json");
        std::vector<std::string> args = run;
        args.insert(args.end(), {"--part", std::to_string(k) + "/4", "--save", files.back()});
        const Result part = stats(args);
        ASSERT_EQ(part.status, 0) << part.err;
    }
    std::vector<std::string> merge = {"--merge", files[2],        files[0], files[3],
                                      files[1],  "--estimate-pc", "--json"};
    const Result merged = stats(merge);
    ASSERT_EQ(merged.status, 0) << merged.err;
    const Result whole = stats(run);
    auto figures = [](const std::string& out) {
        auto j = nlohmann::json::parse(out);
        for (auto& size : j["sizes"]) {
            for (const char* key : {"seconds", "threads", "ranges"}) {
                size.erase(key);
            }
        }
        j.erase("seconds");
        return j;
    };
    EXPECT_EQ(figures(merged.out), figures(whole.out));
    EXPECT_EQ(nlohmann::json::parse(merged.out)["estimate_pc"]["groups"], 100);

    for (const std::size_t missing : {0U, 1U, 3U}) {
        std::vector<std::string> some = {"--merge"};
        for (std::size_t k = 0; k < files.size(); ++k) {
            if (k != missing) {
                some.push_back(files[k]);
            }
        }
        const Result r = stats(some);
        EXPECT_EQ(r.status, 1);
        const std::int64_t from = static_cast<std::int64_t>(missing) * 103 / 4;
        const std::int64_t to = static_cast<std::int64_t>(missing + 1) * 103 / 4 - 1;
        EXPECT_EQ(r.err, "percolation-stats: cannot merge: part " + std::to_string(missing + 1) +
                             " of 4 (trials " + std::to_string(from) + " to " + std::to_string(to) +
                             ") is missing; --allow-gaps merges what there is\n");
        some.emplace_back("--allow-gaps");
        EXPECT_EQ(stats(some).status, 0);
    }

    // The files' groups, as many as they were made with, and never those of parts of another
    // count of groups.
    std::vector<std::string> fine;
    for (int k = 1; k <= 2; ++k) {
        fine.push_back(temporaryPath("fine") + "-" + std::to_string(k) + ".json");
        std::vector<std::string> args = run;
        args.insert(args.end(), {"--groups", k == 1 ? "103" : "50", "--part",
                                 std::to_string(k) + "/2", "--save", fine.back()});
        ASSERT_EQ(stats(args).status, 0);
    }
    const Result mixed = stats({"--merge", fine[0], fine[1]});
    EXPECT_EQ(mixed.status, 1);
    EXPECT_NE(mixed.err.find("in 50 groups) with '" + fine[0] +
                             "' (part 1 of 2 of 103 trials "
                             "from 0 in 103 groups): they are not parts of one run"),
              std::string::npos)
        << mixed.err;
    std::vector<std::string> alike = run;
    alike.insert(alike.end(), {"--groups", "103", "--part", "2/2", "--save", fine[1]});
    ASSERT_EQ(stats(alike).status, 0);
    const Result fineMerged = stats({"--merge", fine[0], fine[1], "--estimate-pc", "--json"});
    std::vector<std::string> fineWhole = run;
    fineWhole.insert(fineWhole.end(), {"--groups", "103"});
    EXPECT_EQ(figures(fineMerged.out), figures(stats(fineWhole).out));
    EXPECT_EQ(nlohmann::json::parse(fineMerged.out)["estimate_pc"]["groups"], 103);

    // In a Slurm job array, --part M takes K from the task, counted from the array's first.
    ::setenv("SLURM_ARRAY_TASK_ID", "12", 1);
    ::setenv("SLURM_ARRAY_TASK_MIN", "10", 1);
    const Result task = stats({"8", "103", "--part", "4", "--json"});
    ::unsetenv("SLURM_ARRAY_TASK_MIN");
    const Result outside = stats({"8", "103", "--part", "4"});
    ::unsetenv("SLURM_ARRAY_TASK_ID");
    ASSERT_EQ(task.status, 0) << task.err;
    EXPECT_EQ(nlohmann::json::parse(task.out)["first_trial"], 2 * 103 / 4) << "part 3 of 4";
    // Its checkpoint keeps the part it is, and resumes outside the array.
    ::setenv("SLURM_ARRAY_TASK_ID", "3", 1);
    const std::string stopped = temporaryPath("task") + ".json";
    const Result limited = stats(
        {"64", "4000", "--part", "4", "--threads", "2", "--save", stopped, "--time-limit", "1s"});
    ::unsetenv("SLURM_ARRAY_TASK_ID");
    ASSERT_EQ(limited.status, 75) << limited.err;
    const Result resumed = stats({"--resume", stopped, "--time-limit", "1h"});
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(nlohmann::json::parse(std::ifstream(stopped))["part"],
              nlohmann::json::parse("[4, 4]"));
    std::remove(stopped.c_str());
    EXPECT_EQ(outside.status, 2) << "task 12 of an array counted from 0 has no part of 4";
    const std::pair<std::vector<std::string>, std::string> refused[] = {
        {{"8", "103", "--part", "4"},
         "--part must be K/M, M a whole number from 1 to 10000 and K one from 1 to M; or M in a "
         "Slurm job array, not '4' outside a Slurm job array (no SLURM_ARRAY_TASK_ID)"},
        {{"8", "103", "--part", "5/4"}, "not '5/4'"},
        {{"8", "103", "--part", "0/4"}, "not '0/4'"},
        {{"8", "3", "--part", "1/4"}, "--part '1/4' needs 4 or more trials, one at least a part"},
        {{"8:10,12:20", "--part", "1/2"},
         "--part splits one count of trials a size, not N:TRIALS lists"},
        {{"--merge", files[0], "--part", "1/2"},
         "--merge takes the run's settings from its files, so not --part"},
        {{"--cost", "10", "--part", "1/2"},
         "--part, --plan and --target-error do not go with --cost"},
    };
    for (const auto& [args, message] : refused) {
        const Result r = stats(args);
        EXPECT_EQ(r.status, 2) << message;
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
    }
    for (const std::string& f : files) {
        std::remove(f.c_str());
    }
    for (const std::string& f : fine) {
        std::remove(f.c_str());
    }
}

// Stopped before --time-limit with its checkpoint and status 75; the same command run again (a
// requeued job) goes on from it, a block at least each time, to the uninterrupted run's output.
TEST(StatsCommand, TimeLimitStopsWithACheckpointThatGoesOn) {
    const std::string file = temporaryPath("limited") + ".json";
    const std::vector<std::string> command = {"64", "2000",         "--threads", "2",     "--save",
                                              file, "--time-limit", "1s",        "--json"};
    std::int64_t before = 0;
    for (int run = 0; run < 2; ++run) {
        const Result r = stats(command);
        ASSERT_EQ(r.status, 75) << r.err;
        EXPECT_NE(r.err.find("stopped before the time limit (--time-limit): "), std::string::npos)
            << r.err;
        EXPECT_EQ(r.out, "");
        std::ifstream in(file);
        const auto checkpoint = nlohmann::json::parse(in);
        EXPECT_EQ(checkpoint["complete"], false);
        std::int64_t held = 0;
        for (const auto& group : checkpoint["runs"][0]["groups"]) {
            held += group["trials"].get<std::int64_t>();
        }
        EXPECT_GT(held, before) << "each run adds trials";
        before = held;
        EXPECT_EQ(
            checkpoint["made_by"]["program"].get<std::string>().rfind("percolation-stats ", 0), 0U)
            << "a run that goes on says who made it too";
    }
    const Result finished = stats({"--resume", file, "--time-limit", "1h"});
    ASSERT_EQ(finished.status, 0) << finished.err;
    EXPECT_EQ(machineFree(finished.out),
              machineFree(stats({"64", "2000", "--threads", "2", "--json"}).out));
    // A limit of a few seconds is used, not left after the first block of a trial a thread:
    // the next block is cut to what still fits before the checkpoint's two seconds.
    std::remove(file.c_str());
    const Result shortLimit =
        stats({"64", "100000000", "--threads", "2", "--save", file, "--time-limit", "3"});
    ASSERT_EQ(shortLimit.status, 75) << shortLimit.err;
    std::ifstream in(file);
    const auto checkpoint = nlohmann::json::parse(in);
    std::int64_t held = 0;
    for (const auto& group : checkpoint["runs"][0]["groups"]) {
        held += group["trials"].get<std::int64_t>();
    }
    EXPECT_GT(held, 50) << "trials kept in a second of work";
    for (const auto& [args, message] :
         std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"8", "10", "--time-limit", "1h"}, "--time-limit goes with --save or --resume"},
             {{"8", "10", "--save", file, "--time-limit", "1:2:3:4"},
              "--time-limit must be a time above 0"},
             {{"--merge", file, "--time-limit", "1h"},
              "--merge runs no trials, so not --time-limit"}}) {
        const Result r = stats(args);
        EXPECT_EQ(r.status, 2) << message;
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
    }
    std::remove(file.c_str());
}

// --plan runs a pilot and writes nothing; its error of p_c at the planned trials is that of the
// run, to within the jackknife's own spread.
TEST(StatsCommand, PlanSaysWhatTheRunTakesAndRunsNothing) {
    const std::string file = temporaryPath("planned") + ".json";
    const std::vector<std::string> run = {"16,24",         "200000",    "--boundary", "periodic",
                                          "--estimate-pc", "--threads", "2"};
    std::vector<std::string> planned = run;
    planned.insert(planned.end(), {"--plan", "--save", file, "--target-error", "1e-5"});
    const Result plan = stats(planned);
    ASSERT_EQ(plan.status, 0) << plan.err;
    EXPECT_FALSE(std::ifstream(file).good()) << "a plan writes no file";
    for (const char* row : {"\nN = 16             ", "\nN = 24             ",
                            "\nCPU time           ", "\nmemory             at most ",
                            "\n--save file        about ", "\nfor 1e-05          16:"}) {
        EXPECT_NE(plan.out.find(row), std::string::npos) << row << "\n" << plan.out;
    }
    const std::string before = "p_c error          about ";
    const std::size_t at = plan.out.find(before);
    ASSERT_NE(at, std::string::npos) << plan.out;
    const double predicted = std::stod(plan.out.substr(at + before.size()));
    std::vector<std::string> json = run;
    json.emplace_back("--json");
    const Result actual = stats(json);
    ASSERT_EQ(actual.status, 0) << actual.err;
    const double error = nlohmann::json::parse(actual.out)["estimate_pc"]["error"];
    EXPECT_GT(predicted, error / 2) << plan.out;
    EXPECT_LT(predicted, error * 2) << plan.out;

    const std::pair<std::vector<std::string>, std::string> refused[] = {
        {{"16,24", "100", "--boundary", "periodic", "--estimate-pc", "--target-error", "1e-5",
          "--part", "1/2"},
         "--target-error allots the trials of the whole run, not of a --part"},
        {{"16,24", "100", "--plan", "--target-error", "1e-5"},
         "--target-error goes with --estimate-pc"},
        {{"16,24", "100", "--boundary", "periodic", "--estimate-pc", "--plan", "--target-error",
          "0"},
         "--target-error must be a number above 0 and below 1, as 1e-6, not '0'"},
        {{"16,24", "100", "--boundary", "periodic", "--estimate-pc", "--plan", "--target-error",
          "abc"},
         "not 'abc'"},
        {{"--merge", file, "--plan"}, "--merge runs no trials, so not --plan"},
        {{"--cost", "10", "--plan"}, "--part, --plan and --target-error do not go with --cost"},
    };
    for (const auto& [args, message] : refused) {
        const Result r = stats(args);
        EXPECT_EQ(r.status, 2) << message;
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
    }
}

// --target-error runs the trials a pilot allots, says whether the error was reached, and a
// requeued run goes on with the allotment its checkpoint holds rather than a new pilot's.
TEST(StatsCommand, TargetErrorRunsTheTrialsItsPilotAllots) {
    const std::string file = temporaryPath("target") + ".json";
    const std::vector<std::string> command = {
        "16,24,32", "400000", "--boundary", "periodic",       "--estimate-pc", "--threads",
        "2",        "--save", file,         "--target-error", "2e-4",          "--json"};
    const Result whole = stats(command);
    ASSERT_EQ(whole.status, 0) << whole.err;
    const auto out = nlohmann::json::parse(whole.out);
    const std::string allotted = "from a pilot, the trials a size ";
    const std::size_t at = whole.err.find(allotted);
    ASSERT_NE(at, std::string::npos) << whole.err;
    std::string shown;
    for (const auto& size : out["sizes"]) {
        const std::int64_t trials = size["trials"];
        EXPECT_GT(trials, 0);
        EXPECT_LE(trials, 400000);
        shown += (shown.empty() ? "" : ", ") + std::to_string(size["n"].get<int>()) + ":" +
                 std::to_string(trials);
    }
    EXPECT_EQ(whole.err.substr(at + allotted.size(), shown.size()), shown) << whole.err;
    const double error = out["estimate_pc"]["error"];
    EXPECT_NE(whole.err.find(error <= 2e-4 ? ", reached\n" : ", not reached: "), std::string::npos)
        << whole.err;

    std::ifstream in(file);
    auto saved = nlohmann::json::parse(in);
    in.close();
    saved["complete"] = false;
    auto& groups = saved["runs"].back()["groups"];
    groups.erase(groups.begin() + 10, groups.end());
    std::ofstream(file) << saved.dump();
    const Result again = stats(command);
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.err.find(allotted), std::string::npos) << "no second pilot: " << again.err;
    EXPECT_EQ(machineFree(again.out), machineFree(whole.out));
    std::remove(file.c_str());
}

// A job array a size: the parts of each merge with the other's to the run of all sizes with
// their own trials (N:TRIALS), bit for bit; a part of a run missing is still refused.
TEST(StatsCommand, JobArraysOfDifferentSizesMergeToTheirRun) {
    const std::vector<std::string> torus = {"--boundary", "periodic", "--seed", "9"};
    std::vector<std::string> files;
    for (const auto& [n, trials] : {std::pair{"8", "400"}, std::pair{"12", "200"}}) {
        for (const char* k : {"1/2", "2/2"}) {
            files.push_back(temporaryPath("array") + n + "-" + std::string(k, 1) + ".json");
            std::vector<std::string> args = {n, trials, "--part", k, "--save", files.back()};
            args.insert(args.end(), torus.begin(), torus.end());
            ASSERT_EQ(stats(args).status, 0) << n << " " << k;
        }
    }
    std::vector<std::string> whole = {"8:400,12:200", "--estimate-pc", "--json"};
    whole.insert(whole.end(), torus.begin(), torus.end());
    const Result single = stats(whole);
    ASSERT_EQ(single.status, 0) << single.err;
    std::vector<std::string> merge = {"--merge"};
    merge.insert(merge.end(), files.begin(), files.end());
    merge.insert(merge.end(), {"--estimate-pc", "--json"});
    const Result merged = stats(merge);
    ASSERT_EQ(merged.status, 0) << merged.err;
    const auto expected = machineFree(single.out);
    const auto got = machineFree(merged.out);
    EXPECT_EQ(got["sizes"], expected["sizes"]);
    EXPECT_EQ(got["estimate_pc"], expected["estimate_pc"]);

    const Result missing = stats({"--merge", files[0], files[1], files[2]});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("cannot merge: part 2 of 2 of N = 12 (trials 100 to 199) is "
                               "missing"),
              std::string::npos)
        << missing.err;
    for (const std::string& f : files) {
        std::remove(f.c_str());
    }
}

// A campaign may run each size as its own job: files of different sizes merge to the run of
// all of them, the estimate across sizes included.
TEST(StatsCommand, MergeJoinsFilesOfDifferentSizes) {
    const std::string small = temporaryPath("sizes-small") + ".json";
    const std::string large = temporaryPath("sizes-large") + ".json";
    const std::string rest = temporaryPath("sizes-rest") + ".json";
    const std::vector<std::string> torus = {"--boundary", "periodic", "--seed", "5"};
    const auto with = [&](std::vector<std::string> args) {
        args.insert(args.end(), torus.begin(), torus.end());
        return stats(args);
    };
    const Result whole = with({"8,12,16", "60", "--estimate-pc", "--json"});
    ASSERT_EQ(whole.status, 0) << whole.err;
    ASSERT_EQ(with({"8,12", "60", "--save", small}).status, 0);
    ASSERT_EQ(with({"16", "40", "--save", large}).status, 0);
    ASSERT_EQ(with({"16", "20", "--first-trial", "40", "--save", rest}).status, 0);
    const Result merged = stats({"--merge", small, rest, large, "--estimate-pc", "--json"});
    ASSERT_EQ(merged.status, 0) << merged.err;
    auto expected = machineFree(whole.out);
    auto got = machineFree(merged.out);
    for (auto* j : {&expected, &got}) {
        j->erase("args");
    }
    EXPECT_EQ(got["sizes"], expected["sizes"]);
    EXPECT_EQ(got["estimate_pc"], expected["estimate_pc"]);

    // A size missing its first trials is a gap, as between two files.
    const Result late = stats({"--merge", small, rest});
    EXPECT_EQ(late.status, 1);
    EXPECT_NE(late.err.find("cannot merge: trials 0 to 39 of N = 16 are missing, before '" + rest +
                            "' (40 to 59)"),
              std::string::npos)
        << late.err;
    for (const std::string& f : {small, large, rest}) {
        std::remove(f.c_str());
    }
}

}  // namespace
