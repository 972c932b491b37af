#include "explorer/StatsCommand.h"

#include "cli/CommandLine.h"
#include "core/Percolation.h"
#include "explorer/CostGrowth.h"
#include "explorer/SvgPlot.h"
#include "explorer/ThresholdStatistics.h"
#include "explorer/ThresholdTrials.h"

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

constexpr const char* program = "percolation-stats";
constexpr std::uint64_t defaultSeed = 592746;
constexpr std::int64_t maxTrials = 100'000'000;
constexpr int maxThreads = 4096;
constexpr int maxPoints = 1'000'000;

const char* const usage =
    "Usage: percolation-stats [OPTIONS] N TRIALS\n"
    "       percolation-stats --cost [OPTIONS] TRIALS\n"
    "Estimates the site percolation threshold of the N x N square grid from TRIALS Monte Carlo\n"
    "trials, each opening cells in a uniformly random order until the grid percolates.\n"
    "\n"
    "  N                 grid side, 1 to 46340\n"
    "  TRIALS            number of trials, 1 to 100000000\n"
    "  --seed S          seed of the random orders, 0 to 2^64-1 (default 592746); the same\n"
    "                    N, TRIALS and seed give the same results on any number of threads\n"
    "  --threads K       worker threads (default: all hardware threads)\n"
    "  --curve           also estimate the spanning probability R(p) from 0 to 1\n"
    "  --points M        points of the curve, 2 to 1000000 (default 101; implies --curve)\n"
    "  --plot FILE.svg   write the curve (or with --cost the cost growth) as an SVG plot\n"
    "  --json            print one JSON object instead of the text summary\n"
    "  --counts          with --json, add each trial's open cells at percolation\n"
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
    int n = 0;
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
        if (curveFlag->count() > 0 || pointsOption->count() > 0 || countsFlag->count() > 0) {
            throw UsageError("--curve, --points and --counts do not go with --cost");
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
    options.n = wholeNumber<int>(operands[0], 1, Percolation::maxDim, "N");
    options.trials = wholeNumber<std::int64_t>(operands[1], 1, maxTrials, "TRIALS");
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
    const std::uint64_t perThread = trialBytes(options.n);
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

void printText(std::ostream& out, const Options& options, int threads,
               const ThresholdSummary& summary, double seconds,
               const std::vector<std::pair<double, double>>& curve) {
    auto row = [&](const char* label, const std::string& value) {
        out << std::left << std::setw(19) << label << value << '\n';
    };
    const std::string n = std::to_string(options.n);
    row("grid", n + " x " + n);
    row("trials", std::to_string(options.trials));
    row("seed", std::to_string(options.seed));
    row("mean threshold", fixedDecimals(summary.mean, 6));
    row("std deviation",
        summary.stddev ? fixedDecimals(*summary.stddev, 6) : "not available (one trial)");
    row("95% confidence", summary.ci95 ? fixedDecimals(summary.ci95->first, 6) + " to " +
                                             fixedDecimals(summary.ci95->second, 6)
                                       : "not available (one trial)");
    row("elapsed", fixedDecimals(seconds, 3) + " s");
    row("trials per second",
        seconds > 0 ? fixedDecimals(static_cast<double>(options.trials) / seconds, 1) : "-");
    row("threads", std::to_string(threads));
    if (!curve.empty()) {
        out << "\np         R(p)\n";
        for (const auto& [p, r] : curve) {
            out << fixedDecimals(p, 6) << "  " << fixedDecimals(r, 6) << '\n';
        }
    }
}

template <typename T>
nlohmann::ordered_json orNull(const std::optional<T>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

void printJson(std::ostream& out, const Options& options, int threads,
               const ThresholdSummary& summary, double seconds,
               const std::vector<std::pair<double, double>>& curve,
               const std::vector<int>& counts) {
    nlohmann::ordered_json j;
    j["n"] = options.n;
    j["trials"] = options.trials;
    j["seed"] = options.seed;
    j["threads"] = threads;
    j["mean"] = summary.mean;
    j["stddev"] = orNull(summary.stddev);
    j["ci95"] = summary.ci95 ? nlohmann::ordered_json{summary.ci95->first, summary.ci95->second}
                             : nlohmann::ordered_json(nullptr);
    j["seconds"] = seconds;
    if (options.curve) {
        j["curve"] = curve;
    }
    if (options.counts) {
        j["counts"] = counts;
    }
    out << j.dump() << '\n';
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

int run(const Options& options, const StatsEnvironment& env) {
    const int threads = chooseThreads(options, env);

    // The plot file is opened first, so that a name that cannot be written fails before the
    // trials rather than after them.
    std::ofstream plot;
    if (options.plot) {
        plot.open(*options.plot, std::ios::binary | std::ios::trunc);
        if (!plot) {
            throw RunError("cannot write " + shownArgument(*options.plot) + ": " +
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
        const TrialSettings settings{options.n, options.trials, options.seed, threads};
        const std::vector<int> counts = refusalsReported(options, threads, [&] {
            return runWithProgress(options.trials, env, [&](std::atomic<std::int64_t>* done) {
                return runTrials(settings, done);
            });
        });
        const double seconds = elapsed();
        const ThresholdSummary summary = summarize(counts, options.n);
        std::vector<std::pair<double, double>> curve;
        if (options.curve) {
            curve = spanningCurve(counts, options.n, options.points);
        }
        if (options.json) {
            printJson(env.out, options, threads, summary, seconds, curve, counts);
        } else {
            printText(env.out, options, threads, summary, seconds, curve);
        }
        svg = options.plot ? spanningCurveSvg(curve, options.n, options.trials) : "";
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

int runStatsCommand(const std::vector<std::string>& args, const StatsEnvironment& env) {
    Options options;
    try {
        options = parse(args);
    } catch (const UsageError& e) {
        env.err << program << ": " << e.what() << " (see --help)\n";
        return 2;
    }
    if (options.help) {
        env.out << usage;
        return env.out.flush() ? 0 : 1;
    }
    if (options.version) {
        env.out << program << ' ' << PERCOLATION_VERSION << '\n';
        return env.out.flush() ? 0 : 1;
    }
    try {
        return run(options, env);
    } catch (const RunError& e) {
        env.err << program << ": " << e.what() << '\n';
        return 1;
    }
}
