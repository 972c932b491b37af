#include "explorer/StatsCommand.h"

#include "cli/CommandLine.h"
#include "core/Percolation.h"
#include "explorer/CostGrowth.h"
#include "explorer/Study.h"
#include "explorer/SvgPlot.h"
#include "explorer/ThresholdStatistics.h"
#include "explorer/ThresholdTrials.h"

#include <unistd.h>
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <fstream>
#include <iomanip>
#include <limits>
#include <mutex>
#include <new>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace {

constexpr std::uint64_t defaultSeed = 592746;
constexpr std::int64_t maxTrials = 100'000'000;
constexpr int maxThreads = 4096;
constexpr int maxPoints = 1'000'000;
constexpr std::size_t maxSizes = 16;
// The threshold of site percolation on the square lattice, as the estimate is compared with it
// (Jacobsen, J. Phys. A 48, 454003, 2015).
constexpr double knownSiteThreshold = 0.592746050792;

const char* const usage =
    "Usage: percolation-stats [OPTIONS] N TRIALS\n"
    "       percolation-stats --cost [OPTIONS] TRIALS\n"
    "       percolation-stats --merge [OPTIONS] FILE...\n"
    "Estimates the site percolation threshold of the N x N square grid from TRIALS Monte Carlo\n"
    "trials, each opening cells in a uniformly random order until the grid percolates.\n"
    "\n"
    "  N                 grid side, 1 to 46340, or several sides separated by commas\n"
    "                    (64,128,256): each size gets its own summary and curves\n"
    "  TRIALS            number of trials, 1 to 100000000\n"
    "  --seed S          seed of the random orders, 0 to 2^64-1 (default 592746); the same\n"
    "                    N, TRIALS and seed give the same results on any number of threads\n"
    "  --threads K       worker threads (default: all hardware threads)\n"
    "  --curve           also estimate the spanning probability R(p) from 0 to 1\n"
    "  --points M        points of the curve, 2 to 1000000 (default 101; implies --curve)\n"
    "  --plot FILE.svg   write the curve (or with --cost the cost growth) as an SVG plot\n"
    "  --json            print one JSON object instead of the text summary\n"
    "  --counts          with --json, add each trial's open cells at percolation\n"
    "  --boundary B      open (default) or periodic: on the N x N torus a trial records when\n"
    "                    a cluster first wraps around it, horizontally and vertically; the\n"
    "                    summary is of the first wrap either way, and the curve gives R_h,\n"
    "                    R_v, R_e (either) and R_b (both)\n"
    "  --observables     across p, from the same sweeps: P, the fraction of sites in the\n"
    "                    largest cluster, and chi, the sum of squared cluster sizes over N^2\n"
    "                    of every cluster but the largest, with their standard errors\n"
    "  --estimate-pc     (periodic, two or more sizes) the p where R_e,N(p) = 0.690473725,\n"
    "                    its value at p_c on the infinite lattice, for each N, extrapolated\n"
    "                    as p(N) = p_c + a N^(-2-1/nu), nu = 4/3 (Newman and Ziff, Phys. Rev.\n"
    "                    E 64, 016706, 2001), with a jackknife error over 20 groups of trials\n"
    "  --first-trial K   run trials K .. K+TRIALS-1 of the seed (default 0)\n"
    "  --save FILE       also write each trial's counts, with N, the seed, the trial range\n"
    "                    and the boundary, for --merge (a versioned JSON format)\n"
    "  --merge FILE...   instead of running trials, merge saved files of one N, seed and\n"
    "                    boundary with disjoint ranges: the output of one run over them all\n"
    "  --help            show this help and exit\n"
    "  --version         show the version and exit\n"
    "\n"
    "Cost growth (--cost): for N = 8, 16, 32, ... up to --max-n, TRIALS trials a size with\n"
    "the union-find's compression off and on, the mean compareCount per opened cell, its ratio\n"
    "between successive sizes, the mean longest path at percolation, the time per trial, and\n"
    "the exponent b of cost per opened cell ~ cells^b fitted by least squares on log-log.\n"
    "  --max-n M         the largest N, 8 to 46340 (default 1024)\n"
    "  --budget SECONDS  a series stops at the first size where a trial takes longer\n"
    "                    (default 10)\n";

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct RunError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

template <typename Int>
Int wholeNumber(const std::string& text, Int low, Int high, const std::string& what) {
    Int value{};
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || at != end || value < low || value > high) {
        throw UsageError(what + " must be a whole number from " + std::to_string(low) + " to " +
                         std::to_string(high) + ", not " + shownArgument(text));
    }
    return value;
}

struct Options {
    int n = 0;               // the largest size
    std::vector<int> sizes;  // as given
    Boundary boundary = Boundary::open;
    bool observables = false;
    bool estimatePc = false;
    std::int64_t trials = 0;
    std::uint64_t seed = defaultSeed;
    std::optional<int> threads;
    bool curve = false;
    int points = 101;
    bool json = false;
    bool counts = false;
    std::optional<std::string> plot;
    bool help = false;
    bool version = false;
    bool cost = false;
    std::uint64_t firstTrial = 0;
    std::optional<std::string> save;
    bool merge = false;
    std::vector<std::string> files;  // with --merge
    std::optional<int> ranks;        // the MPI build's
    int maxN = 1024;
    double budget = 10;
};

double seconds(const std::string& text, const std::string& what) {
    double value = 0;
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    if (text.empty() || !(in >> value) || !in.eof() || !(value > 0) || value > 1e9) {
        throw UsageError(what + " must be a number of seconds above 0, not " + shownArgument(text));
    }
    return value;
}

// N, or sides separated by commas.
std::vector<int> sizeList(const std::string& text) {
    std::vector<int> sizes;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        const std::string item = text.substr(start, comma - start);
        sizes.push_back(wholeNumber<int>(item, 1, Percolation::maxDim, "N"));
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    if (sizes.size() > maxSizes) {
        throw UsageError("N may list at most " + std::to_string(maxSizes) + " sizes, not " +
                         std::to_string(sizes.size()));
    }
    return sizes;
}

Options parse(const std::vector<std::string>& args) {
    Options options;
    CLI::App app;
    app.set_help_flag();  // our own usage text, below
    std::vector<std::string> operands;
    std::string seed;
    std::string threads;
    std::string points;
    std::string plot;
    std::string maxN;
    std::string budget;
    std::string boundary;
    app.add_option("operands", operands);
    auto* seedOption = app.add_option("--seed", seed);
    auto* threadsOption = app.add_option("--threads", threads);
    auto* pointsOption = app.add_option("--points", points);
    auto* plotOption = app.add_option("--plot", plot);
    auto* maxNOption = app.add_option("--max-n", maxN);
    auto* budgetOption = app.add_option("--budget", budget);
    auto* curveFlag = app.add_flag("--curve", options.curve);
    app.add_flag("--json", options.json);
    auto* countsFlag = app.add_flag("--counts", options.counts);
    app.add_flag("--cost", options.cost);
    std::string firstTrial;
    std::string save;
    auto* firstTrialOption = app.add_option("--first-trial", firstTrial);
    auto* saveOption = app.add_option("--save", save);
    app.add_flag("--merge", options.merge);
    auto* boundaryOption = app.add_option("--boundary", boundary);
    auto* observablesFlag = app.add_flag("--observables", options.observables);
    auto* estimateFlag = app.add_flag("--estimate-pc", options.estimatePc);
    app.add_flag("-h,--help", options.help);
    app.add_flag("--version", options.version);
    if (const auto error = parseArguments(app, args)) {
        throw UsageError(*error);
    }
    if (options.help || options.version) {
        return options;
    }
    if (seedOption->count() > 0) {
        options.seed = wholeNumber<std::uint64_t>(
            seed, 0, std::numeric_limits<std::uint64_t>::max(), "--seed");
    }
    if (threadsOption->count() > 0) {
        options.threads = wholeNumber<int>(threads, 1, maxThreads, "--threads");
    }
    if (pointsOption->count() > 0) {
        options.points = wholeNumber<int>(points, 2, maxPoints, "--points");
        options.curve = true;
    }
    if (plotOption->count() > 0) {
        if (plot.empty()) {
            throw UsageError("--plot needs a file name");
        }
        options.plot = plot;
        options.curve = !options.cost;
    }
    if (options.counts && !options.json) {
        throw UsageError("--counts needs --json");
    }

    if (options.merge) {
        for (const auto* given : {seedOption, threadsOption, boundaryOption, firstTrialOption,
                                  saveOption, maxNOption, budgetOption}) {
            if (given->count() > 0) {
                throw UsageError("--merge takes the run's settings from its files, so not " +
                                 given->get_name());
            }
        }
        if (options.cost || options.observables) {
            throw UsageError("--merge does not go with --cost or --observables");
        }
        if (operands.empty()) {
            throw UsageError("--merge needs the files to merge");
        }
        options.files = operands;
        return options;
    }
    if (firstTrialOption->count() > 0) {
        options.firstTrial = wholeNumber<std::uint64_t>(
            firstTrial, 0, std::numeric_limits<std::uint64_t>::max() - maxTrials, "--first-trial");
    }
    if (saveOption->count() > 0) {
        if (save.empty()) {
            throw UsageError("--save needs a file name");
        }
        if (options.cost || options.observables) {
            throw UsageError("--save does not go with --cost or --observables");
        }
        options.save = save;
    }
    const std::size_t wanted = options.cost ? 1 : 2;
    if (operands.size() < wanted) {
        throw UsageError(options.cost       ? "missing TRIALS"
                         : operands.empty() ? "missing N and TRIALS"
                                            : "missing TRIALS");
    }
    if (operands.size() > wanted) {
        throw UsageError("unexpected argument " + shownArgument(operands[wanted]));
    }
    if (options.cost) {
        if (curveFlag->count() > 0 || pointsOption->count() > 0 || countsFlag->count() > 0 ||
            boundaryOption->count() > 0 || observablesFlag->count() > 0 ||
            estimateFlag->count() > 0) {
            throw UsageError(
                "--curve, --points, --counts, --boundary, --observables and --estimate-pc do not "
                "go with --cost");
        }
        if (maxNOption->count() > 0) {
            options.maxN = wholeNumber<int>(maxN, 8, Percolation::maxDim, "--max-n");
        }
        if (budgetOption->count() > 0) {
            options.budget = seconds(budget, "--budget");
        }
        options.trials = wholeNumber<std::int64_t>(operands[0], 1, maxTrials, "TRIALS");
        options.n = costSizes(options.maxN).back();  // the largest grid, for the memory check
        return options;
    }
    if (maxNOption->count() > 0 || budgetOption->count() > 0) {
        throw UsageError("--max-n and --budget go with --cost only");
    }
    if (boundaryOption->count() > 0) {
        if (boundary != "open" && boundary != "periodic") {
            throw UsageError("--boundary must be open or periodic, not " + shownArgument(boundary));
        }
        options.boundary = boundary == "open" ? Boundary::open : Boundary::periodic;
    }
    options.sizes = sizeList(operands[0]);
    options.n = *std::max_element(options.sizes.begin(), options.sizes.end());
    options.trials = wholeNumber<std::int64_t>(operands[1], 1, maxTrials, "TRIALS");
    if (options.estimatePc) {
        if (options.boundary != Boundary::periodic) {
            throw UsageError("--estimate-pc needs --boundary periodic");
        }
        std::vector<int> distinct = options.sizes;
        std::sort(distinct.begin(), distinct.end());
        if (std::unique(distinct.begin(), distinct.end()) - distinct.begin() < 2) {
            throw UsageError("--estimate-pc needs two or more different sizes, as in 32,64,128");
        }
    }
    return options;
}

std::string gibibytes(std::uint64_t bytes) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(1) << static_cast<double>(bytes) / (1ULL << 30)
         << " GiB";
    return text.str();
}

// The thread count: as asked, or all hardware threads, never more than there are trials, and
// (when not asked for) no more than memory holds.
int chooseThreads(const Options& options, const StatsEnvironment& env) {
    const std::uint64_t perThread =
        options.cost ? trialBytes(options.n) : studyTrialBytes(options.n, options.boundary);
    const std::uint64_t results = static_cast<std::uint64_t>(options.trials) * sizeof(int);
    const std::uint64_t room = env.availableMemory > results ? env.availableMemory - results : 0;
    const std::uint64_t fits = room / perThread;

    std::int64_t threads = options.threads ? *options.threads : std::max(1U, env.hardwareThreads);
    threads = std::min(threads, options.trials);
    if (!options.threads) {
        const auto fitting = static_cast<std::int64_t>(std::min<std::uint64_t>(fits, maxThreads));
        threads = std::min(threads, std::max<std::int64_t>(fitting, 1));
    }
    if (static_cast<std::uint64_t>(threads) > fits) {
        std::string message = "a " + std::to_string(options.n) + " x " + std::to_string(options.n) +
                              " grid needs " + gibibytes(perThread) + " per thread";
        if (threads > 1) {
            message += ", " + std::to_string(threads) + " threads need " +
                       gibibytes(perThread * static_cast<std::uint64_t>(threads));
        }
        throw RunError(message + ", but " + gibibytes(env.availableMemory) +
                       " of memory is available");
    }
    return static_cast<int>(threads);
}

std::string clock(double seconds) {
    const long long whole = std::llround(seconds);
    std::ostringstream text;
    text << whole / 60 << ':' << std::setw(2) << std::setfill('0') << whole % 60;
    return text.str();
}

// Runs job(done), where job advances `done` towards `total` as it goes; on a terminal, shows
// one self-updating progress line meanwhile (at most ten updates a second) and clears it at
// the end.
template <typename Job>
auto runWithProgress(std::int64_t total, const StatsEnvironment& env, Job job) {
    using Result = decltype(job(nullptr));
    if (!env.errIsTerminal) {
        return job(nullptr);
    }
    std::atomic<std::int64_t> done{0};
    Result result;
    std::exception_ptr failure;
    std::mutex mutex;
    std::condition_variable finishedSignal;
    bool finished = false;
    std::thread runner([&] {
        try {
            result = job(&done);
        } catch (...) {
            failure = std::current_exception();
        }
        const std::lock_guard<std::mutex> lock(mutex);
        finished = true;
        finishedSignal.notify_one();
    });
    const auto start = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> lock(mutex);
    while (
        !finishedSignal.wait_for(lock, std::chrono::milliseconds(100), [&] { return finished; })) {
        const std::int64_t now = std::min<std::int64_t>(done, total);
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        env.err << "\rtrials " << now << '/' << total << " (" << now * 100 / total << "%)";
        if (now > 0) {
            env.err << ", about "
                    << clock(elapsed * static_cast<double>(total - now) / static_cast<double>(now))
                    << " left";
        }
        env.err << "\x1b[K" << std::flush;
    }
    lock.unlock();
    runner.join();
    env.err << "\r\x1b[K" << std::flush;
    if (failure) {
        std::rethrow_exception(failure);
    }
    return result;
}

// One size's trials and what was computed from them.
struct SizeRun {
    int n = 0;
    int threads = 1;
    StudyResult result;
    ThresholdSummary summary;
    double seconds = 0;
    std::vector<std::pair<double, double>> curve;  // open boundaries
    WrappingCurve wrapping;                        // periodic boundaries
};

void printText(std::ostream& out, const Options& options, const SizeRun& run) {
    auto row = [&](const char* label, const std::string& value) {
        out << std::left << std::setw(19) << label << value << '\n';
    };
    const bool periodic = options.boundary == Boundary::periodic;
    const ThresholdSummary& summary = run.summary;
    const std::string n = std::to_string(run.n);
    row("grid", n + " x " + n + (periodic ? ", periodic" : ""));
    row("trials", std::to_string(options.trials));
    if (options.firstTrial != 0) {
        row("first trial", std::to_string(options.firstTrial));
    }
    row("seed", std::to_string(options.seed));
    row(periodic ? "mean first wrap" : "mean threshold", fixedDecimals(summary.mean, 6));
    row("std deviation",
        summary.stddev ? fixedDecimals(*summary.stddev, 6) : "not available (one trial)");
    row("95% confidence", summary.ci95 ? fixedDecimals(summary.ci95->first, 6) + " to " +
                                             fixedDecimals(summary.ci95->second, 6)
                                       : "not available (one trial)");
    row("elapsed", fixedDecimals(run.seconds, 3) + " s");
    row("trials per second",
        run.seconds > 0 ? fixedDecimals(static_cast<double>(options.trials) / run.seconds, 1)
                        : "-");
    row("threads", std::to_string(run.threads));
    if (options.ranks) {
        row("ranks", std::to_string(*options.ranks));
    }
    if (options.curve && !periodic) {
        out << "\np         R(p)\n";
        for (const auto& [p, r] : run.curve) {
            out << fixedDecimals(p, 6) << "  " << fixedDecimals(r, 6) << '\n';
        }
    }
    if (options.curve && periodic) {
        const WrappingCurve& w = run.wrapping;
        out << "\np         R_h       R_v       R_e       R_b\n";
        for (std::size_t i = 0; i < w.p.size(); ++i) {
            out << fixedDecimals(w.p[i], 6) << "  " << fixedDecimals(w.horizontal[i], 6) << "  "
                << fixedDecimals(w.vertical[i], 6) << "  " << fixedDecimals(w.either[i], 6) << "  "
                << fixedDecimals(w.both[i], 6) << '\n';
        }
    }
    if (options.observables) {
        const StudyResult& r = run.result;
        out << "\np         P         error     chi            error\n";
        for (std::size_t i = 0; i < r.p.size(); ++i) {
            out << fixedDecimals(r.p[i], 6) << "  " << fixedDecimals(r.largest[i].mean, 6) << "  "
                << fixedDecimals(r.largest[i].error, 6) << "  " << std::left << std::setw(13)
                << fixedDecimals(r.chi[i].mean, 6) << "  " << fixedDecimals(r.chi[i].error, 6)
                << '\n';
        }
    }
}

template <typename T>
nlohmann::ordered_json orNull(const std::optional<T>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

nlohmann::ordered_json sizeJson(const Options& options, const SizeRun& run) {
    const ThresholdSummary& summary = run.summary;
    nlohmann::ordered_json j;
    j["n"] = run.n;
    j["trials"] = options.trials;
    j["seed"] = options.seed;
    j["threads"] = run.threads;
    j["mean"] = summary.mean;
    j["stddev"] = orNull(summary.stddev);
    j["ci95"] = summary.ci95 ? nlohmann::ordered_json{summary.ci95->first, summary.ci95->second}
                             : nlohmann::ordered_json(nullptr);
    j["seconds"] = run.seconds;
    if (options.curve && options.boundary == Boundary::open) {
        j["curve"] = run.curve;
    }
    if (options.curve && options.boundary == Boundary::periodic) {
        nlohmann::ordered_json rows = nlohmann::ordered_json::array();
        const WrappingCurve& w = run.wrapping;
        for (std::size_t i = 0; i < w.p.size(); ++i) {
            rows.push_back({w.p[i], w.horizontal[i], w.vertical[i], w.either[i], w.both[i]});
        }
        j["curve"] = rows;
    }
    if (options.counts) {
        j["counts"] = run.result.spans;
    }
    if (options.boundary == Boundary::periodic) {
        j["boundary"] = "periodic";
    }
    if (options.firstTrial != 0) {
        j["first_trial"] = options.firstTrial;
    }
    if (options.ranks) {
        j["ranks"] = *options.ranks;
    }
    if (options.observables) {
        nlohmann::ordered_json rows = nlohmann::ordered_json::array();
        const StudyResult& r = run.result;
        for (std::size_t i = 0; i < r.p.size(); ++i) {
            rows.push_back(
                {r.p[i], r.largest[i].mean, r.largest[i].error, r.chi[i].mean, r.chi[i].error});
        }
        j["observables"] = rows;
    }
    return j;
}

void printEstimateText(std::ostream& out, const ThresholdEstimate& e) {
    out << "\np_c from the crossings of R_e,N(p) = " << fixedDecimals(wrappingEitherAtThreshold, 9)
        << ", extrapolated as p(N) = p_c + a N^(-11/4)\n";
    out << "      N      crossing         error\n";
    for (const auto& [n, c] : e.crossings) {
        out << std::right << std::setw(7) << n << std::setw(14) << fixedDecimals(c.mean, 8)
            << std::setw(14) << fixedDecimals(c.error, 8) << '\n';
    }
    out << "p_c estimate       " << fixedDecimals(e.pc.mean, 8) << " +- "
        << fixedDecimals(e.pc.error, 8) << " (jackknife, " << e.groups << " groups of trials)\n";
    const double distance = e.pc.mean - knownSiteThreshold;
    out << "from the known     " << (distance >= 0 ? "+" : "") << fixedDecimals(distance, 8)
        << " (0.592746050792)";
    if (e.pc.error > 0) {
        out << ", " << fixedDecimals(std::abs(distance) / e.pc.error, 1) << " standard errors";
    }
    out << '\n';
}

nlohmann::ordered_json estimateJson(const ThresholdEstimate& e) {
    nlohmann::ordered_json j;
    j["target"] = wrappingEitherAtThreshold;
    j["exponent"] = crossingExponent;
    j["crossings"] = nlohmann::ordered_json::array();
    for (const auto& [n, c] : e.crossings) {
        j["crossings"].push_back({{"n", n}, {"p", c.mean}, {"error", c.error}});
    }
    j["p_c"] = e.pc.mean;
    j["error"] = e.pc.error;
    j["groups"] = e.groups;
    return j;
}

// The plot of several sizes, or of the torus or the observables: panels of curves.
std::string studySvg(const Options& options, const std::vector<SizeRun>& runs) {
    std::vector<PlotPanel> panels;
    const bool periodic = options.boundary == Boundary::periodic;
    auto label = [](int n, const char* what) {
        return std::to_string(n) + " \u00d7 " + std::to_string(n) + what;
    };
    if (options.curve) {
        PlotPanel panel{periodic ? "wrapping probability R_e (solid), R_b (dashed)"
                                 : "spanning probability R(p)",
                        {}};
        for (std::size_t i = 0; i < runs.size(); ++i) {
            const SizeRun& run = runs[i];
            const int colour = static_cast<int>(i);
            if (periodic) {
                std::vector<std::pair<double, double>> either;
                std::vector<std::pair<double, double>> both;
                for (std::size_t k = 0; k < run.wrapping.p.size(); ++k) {
                    either.emplace_back(run.wrapping.p[k], run.wrapping.either[k]);
                    both.emplace_back(run.wrapping.p[k], run.wrapping.both[k]);
                }
                panel.series.push_back({label(run.n, ", R_e"), either, colour, false});
                panel.series.push_back({label(run.n, ", R_b"), both, colour, true});
            } else {
                panel.series.push_back({label(run.n, ""), run.curve, colour, false});
            }
        }
        panels.push_back(panel);
    }
    if (options.observables) {
        PlotPanel largest{"P, fraction of sites in the largest cluster", {}};
        PlotPanel chi{"chi, mean size of the other clusters", {}};
        for (std::size_t i = 0; i < runs.size(); ++i) {
            const StudyResult& r = runs[i].result;
            std::vector<std::pair<double, double>> a;
            std::vector<std::pair<double, double>> b;
            for (std::size_t k = 0; k < r.p.size(); ++k) {
                a.emplace_back(r.p[k], r.largest[k].mean);
                b.emplace_back(r.p[k], r.chi[k].mean);
            }
            largest.series.push_back({label(runs[i].n, ""), a, static_cast<int>(i), false});
            chi.series.push_back({label(runs[i].n, ""), b, static_cast<int>(i), false});
        }
        panels.push_back(largest);
        panels.push_back(chi);
    }
    return curvesSvg(
        std::string(periodic ? "Site percolation on the torus, " : "Site percolation, ") +
            std::to_string(options.trials) + (options.trials == 1 ? " trial" : " trials") +
            " a size",
        panels);
}

// The ratio of each size's cost per opened cell to the size before; none for the first.
std::optional<double> costRatio(const CostSeries& series, std::size_t i) {
    if (i == 0) {
        return std::nullopt;
    }
    return series.sizes[i].costPerCell / series.sizes[i - 1].costPerCell;
}

void printCostText(std::ostream& out, const Options& options, int threads,
                   const std::vector<CostSeries>& all, double seconds) {
    out << "cost growth        compareCount per opened cell, " << options.trials
        << (options.trials == 1 ? " trial" : " trials") << " a size, seed " << options.seed << ", "
        << threads << (threads == 1 ? " thread" : " threads") << '\n';
    for (const CostSeries& series : all) {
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
                << options.budget << " s (--budget)\n";
        }
        const std::optional<double> b = fittedExponent(series.sizes);
        out << "fitted exponent    "
            << (b ? fixedDecimals(*b, 3) + " (cost per opened cell ~ cells^b)"
                  : std::string("not available (fewer than two sizes)"))
            << '\n';
    }
    out << "\nelapsed            " << fixedDecimals(seconds, 3) << " s\n";
}

void printCostJson(std::ostream& out, const Options& options, int threads,
                   const std::vector<CostSeries>& all, double seconds) {
    nlohmann::ordered_json j;
    j["trials"] = options.trials;
    j["seed"] = options.seed;
    j["threads"] = threads;
    j["max_n"] = options.maxN;
    j["budget"] = options.budget;
    j["series"] = nlohmann::ordered_json::array();
    for (const CostSeries& series : all) {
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
    j["seconds"] = seconds;
    out << j.dump() << '\n';
}

// Runs job, turning what the machine refuses into one clear message.
template <typename Job>
auto refusalsReported(const Options& options, int threads, Job job) {
    try {
        return job();
    } catch (const std::bad_alloc&) {
        throw RunError("not enough memory for " + std::to_string(threads) + " grids of " +
                       std::to_string(options.n) + " x " + std::to_string(options.n));
    } catch (const std::system_error& e) {
        throw RunError("cannot start " + std::to_string(threads) + " threads: " + e.what());
    }
}

// The summary and curves of a size's trials.
void finishRun(const Options& options, SizeRun& run) {
    run.summary = summarize(run.result.spans, run.n);
    if (options.curve && options.boundary == Boundary::open) {
        run.curve = spanningCurve(run.result.spans, run.n, options.points);
    }
    if (options.curve && options.boundary == Boundary::periodic) {
        run.wrapping = wrappingCurve(run.result, run.n, options.points);
    }
}

constexpr const char* savedFormat = "percolation-stats trials";
// Version 2: trials open their cells in a uniform shuffled order; version 1 files hold counts of
// the earlier keyed order, which no longer replays, so they are refused.
constexpr int savedVersion = 2;

nlohmann::ordered_json savedJson(const Options& options, const std::vector<SizeRun>& runs) {
    nlohmann::ordered_json j;
    j["format"] = savedFormat;
    j["version"] = savedVersion;
    j["sizes"] = options.sizes;
    j["boundary"] = options.boundary == Boundary::open ? "open" : "periodic";
    j["seed"] = options.seed;
    j["first_trial"] = options.firstTrial;
    j["trials"] = options.trials;
    j["runs"] = nlohmann::ordered_json::array();
    for (const SizeRun& run : runs) {
        nlohmann::ordered_json r;
        r["n"] = run.n;
        r["threads"] = run.threads;
        r["seconds"] = run.seconds;
        r["counts"] = run.result.spans;
        if (options.boundary == Boundary::periodic) {
            r["wrap_h"] = run.result.wrapH;
            r["wrap_v"] = run.result.wrapV;
        }
        j["runs"].push_back(r);
    }
    return j;
}

// One saved file, checked: what it holds, or a RunError naming the file and what is wrong.
struct SavedRange {
    std::string file;
    std::vector<int> sizes;
    Boundary boundary = Boundary::open;
    std::uint64_t seed = 0;
    std::uint64_t first = 0;
    std::int64_t trials = 0;
    std::vector<SizeRun> runs;
};

SavedRange readSaved(const std::string& file) {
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
        const auto& runs = j.at("runs");
        if (range.trials < 1 || range.trials > maxTrials || range.sizes.empty() ||
            runs.size() != range.sizes.size()) {
            throw RunError(name + " is damaged: its sizes, trials and runs do not agree");
        }
        for (std::size_t i = 0; i < runs.size(); ++i) {
            SizeRun run;
            run.n = runs[i].at("n").get<int>();
            run.threads = runs[i].at("threads").get<int>();
            run.seconds = runs[i].at("seconds").get<double>();
            run.result.spans = runs[i].at("counts").get<std::vector<int>>();
            if (range.boundary == Boundary::periodic) {
                run.result.wrapH = runs[i].at("wrap_h").get<std::vector<int>>();
                run.result.wrapV = runs[i].at("wrap_v").get<std::vector<int>>();
            }
            const auto cells = static_cast<std::int64_t>(run.n) * run.n;
            auto fits = [&](const std::vector<int>& counts) {
                return static_cast<std::int64_t>(counts.size()) == range.trials &&
                       std::all_of(counts.begin(), counts.end(),
                                   [&](int c) { return c >= 1 && c <= cells; });
            };
            if (run.n != range.sizes[i] || run.n < 1 || run.n > Percolation::maxDim ||
                !fits(run.result.spans) ||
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

// The union of saved ranges, as one run over all their trials would have given it.
std::vector<SizeRun> mergeSaved(Options& options) {
    std::vector<SavedRange> ranges;
    for (const std::string& file : options.files) {
        ranges.push_back(readSaved(file));
    }
    std::sort(ranges.begin(), ranges.end(),
              [](const SavedRange& a, const SavedRange& b) { return a.first < b.first; });
    const SavedRange& base = ranges.front();
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        const SavedRange& r = ranges[i];
        if (r.sizes != base.sizes || r.boundary != base.boundary || r.seed != base.seed) {
            throw RunError("cannot merge " + shownArgument(r.file) + " with " +
                           shownArgument(base.file) + ": their sizes, boundary or seed differ");
        }
        if (i > 0 &&
            r.first < ranges[i - 1].first + static_cast<std::uint64_t>(ranges[i - 1].trials)) {
            throw RunError("cannot merge " + shownArgument(r.file) + " with " +
                           shownArgument(ranges[i - 1].file) + ": their trials overlap");
        }
    }
    options.sizes = base.sizes;
    options.n = *std::max_element(base.sizes.begin(), base.sizes.end());
    options.boundary = base.boundary;
    options.seed = base.seed;
    options.firstTrial = base.first;
    options.trials = 0;
    std::vector<SizeRun> runs = base.runs;
    for (SizeRun& run : runs) {
        run.seconds = 0;
        run.threads = 0;
        run.result = StudyResult{};
    }
    for (const SavedRange& r : ranges) {
        options.trials += r.trials;
        for (std::size_t k = 0; k < runs.size(); ++k) {
            const SizeRun& part = r.runs[k];
            StudyResult& into = runs[k].result;
            into.spans.insert(into.spans.end(), part.result.spans.begin(), part.result.spans.end());
            into.wrapH.insert(into.wrapH.end(), part.result.wrapH.begin(), part.result.wrapH.end());
            into.wrapV.insert(into.wrapV.end(), part.result.wrapV.begin(), part.result.wrapV.end());
            runs[k].seconds += part.seconds;
            runs[k].threads = std::max(runs[k].threads, part.threads);
        }
    }
    if (options.trials > maxTrials) {
        throw RunError("the files hold " + std::to_string(options.trials) + " trials; at most " +
                       std::to_string(maxTrials) + " can be merged");
    }
    return runs;
}

int run(Options options, const StatsEnvironment& env) {
    options.ranks = env.ranks;
    std::vector<SizeRun> merged;
    if (options.merge) {
        merged = mergeSaved(options);
    }
    const int threads = options.merge ? 1 : chooseThreads(options, env);

    // The plot file is opened first, so that a name that cannot be written fails before the
    // trials rather than after them.
    if (!env.writesFiles) {
        options.plot.reset();
        options.save.reset();
    }
    std::ofstream plot;
    if (options.plot) {
        plot.open(*options.plot, std::ios::binary | std::ios::trunc);
        if (!plot) {
            throw RunError("cannot write " + shownArgument(*options.plot) + ": " +
                           std::strerror(errno));
        }
    }
    std::ofstream saved;
    if (options.save) {
        saved.open(*options.save, std::ios::binary | std::ios::trunc);
        if (!saved) {
            throw RunError("cannot write " + shownArgument(*options.save) + ": " +
                           std::strerror(errno));
        }
    }

    const auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    std::string svg;
    if (options.cost) {
        const CostSettings settings{options.maxN, options.trials, options.seed, threads,
                                    options.budget};
        const auto total =
            2 * options.trials * static_cast<std::int64_t>(costSizes(options.maxN).size());
        const std::vector<CostSeries> all = refusalsReported(options, threads, [&] {
            return runWithProgress(total, env, [&](std::atomic<std::int64_t>* done) {
                return runCostGrowth(settings, done);
            });
        });
        const double seconds = elapsed();
        if (options.json) {
            printCostJson(env.out, options, threads, all, seconds);
        } else {
            printCostText(env.out, options, threads, all, seconds);
        }
        svg = options.plot ? costGrowthSvg(all, options.trials) : "";
    } else {
        std::vector<SizeRun> runs = std::move(merged);
        for (const int n : options.merge ? std::vector<int>{} : options.sizes) {
            Options one = options;
            one.n = n;
            SizeRun run;
            run.n = n;
            run.threads = std::min(threads, chooseThreads(one, env));
            const StudySettings settings{n,
                                         options.trials,
                                         options.seed,
                                         run.threads,
                                         options.boundary,
                                         options.observables,
                                         options.points,
                                         options.firstTrial};
            const auto sizeStart = std::chrono::steady_clock::now();
            run.result = refusalsReported(one, run.threads, [&] {
                return runWithProgress(options.trials, env, [&](std::atomic<std::int64_t>* done) {
                    return env.study ? env.study(settings, done) : runStudy(settings, done);
                });
            });
            run.seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - sizeStart).count();
            runs.push_back(std::move(run));
        }
        for (SizeRun& run : runs) {
            finishRun(options, run);
        }
        if (options.save) {
            saved << savedJson(options, runs).dump() << '\n';
            saved.close();
            if (!saved) {
                throw RunError("cannot write " + shownArgument(*options.save) + ": " +
                               std::strerror(errno));
            }
        }
        std::optional<ThresholdEstimate> estimate;
        if (options.estimatePc) {
            std::vector<std::pair<int, std::vector<int>>> crossings;
            crossings.reserve(runs.size());
            for (const SizeRun& run : runs) {
                crossings.emplace_back(run.n, run.result.spans);
            }
            estimate = estimateThreshold(crossings);
        }
        const bool several = options.sizes.size() > 1;
        if (options.json) {
            nlohmann::ordered_json j;
            if (several) {
                j["sizes"] = nlohmann::ordered_json::array();
                for (const SizeRun& run : runs) {
                    j["sizes"].push_back(sizeJson(options, run));
                }
                if (estimate) {
                    j["estimate_pc"] = estimateJson(*estimate);
                }
                j["seconds"] = elapsed();
            } else {
                j = sizeJson(options, runs.front());
            }
            env.out << j.dump() << '\n';
        } else {
            for (std::size_t i = 0; i < runs.size(); ++i) {
                env.out << (i == 0 ? "" : "\n");
                printText(env.out, options, runs[i]);
            }
            if (estimate) {
                printEstimateText(env.out, *estimate);
            }
        }
        if (options.plot) {
            const bool plain =
                !several && options.boundary == Boundary::open && !options.observables;
            svg = plain ? spanningCurveSvg(runs.front().curve, options.n, options.trials)
                        : studySvg(options, runs);
        }
    }
    env.out.flush();

    if (options.plot) {
        plot << svg;
        plot.close();
        if (!plot) {
            throw RunError("cannot write " + shownArgument(*options.plot) + ": " +
                           std::strerror(errno));
        }
    }
    if (!env.out) {
        throw RunError("cannot write the results to standard output");
    }
    return 0;
}

}  // namespace

std::uint64_t availableMemory() {
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    std::uint64_t kibibytes = 0;
    std::string unit;
    while (meminfo >> key >> kibibytes >> unit) {
        if (key == "MemAvailable:") {
            return kibibytes * 1024;
        }
    }
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    return pages > 0 && pageSize > 0
               ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize)
               : UINT64_MAX;
}

int runStatsCommand(const std::vector<std::string>& args, const StatsEnvironment& env) {
    Options options;
    try {
        options = parse(args);
        if (env.ranks && (options.cost || options.merge)) {
            throw UsageError("--cost and --merge run in one process: use percolation-stats");
        }
    } catch (const UsageError& e) {
        env.err << env.program << ": " << e.what() << " (see --help)\n";
        return 2;
    }
    if (options.help) {
        env.out << usage;
        return env.out.flush() ? 0 : 1;
    }
    if (options.version) {
        env.out << env.program << ' ' << PERCOLATION_VERSION << '\n';
        return env.out.flush() ? 0 : 1;
    }
    try {
        return run(options, env);
    } catch (const std::exception& e) {  // RunError, or what a shared run reports
        env.err << env.program << ": " << e.what() << '\n';
        return 1;
    }
}
