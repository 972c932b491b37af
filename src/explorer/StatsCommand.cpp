#include "explorer/StatsCommand.h"

#include "core/Percolation.h"
#include "explorer/SvgPlot.h"
#include "explorer/ThresholdStatistics.h"
#include "explorer/ThresholdTrials.h"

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
    "  --plot FILE.svg   write the curve as an SVG plot (implies --curve)\n"
    "  --json            print one JSON object instead of the text summary\n"
    "  --counts          with --json, add each trial's open cells at percolation\n"
    "  --help            show this help and exit\n"
    "  --version         show the version and exit\n";

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct RunError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// An argument as it may be shown on a terminal: printable ASCII, the rest escaped.
std::string shown(const std::string& text) {
    std::string result = "'";
    for (std::size_t i = 0; i < text.size() && i < 64; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7f && c != '\'' && c != '\\') {
            result += static_cast<char>(c);
        } else {
            static const char hex[] = "0123456789abcdef";
            result += "\\x";
            result += hex[c >> 4];
            result += hex[c & 15];
        }
    }
    if (text.size() > 64) {
        result += "...";
    }
    return result + "'";
}

template <typename Int>
Int wholeNumber(const std::string& text, Int low, Int high, const std::string& what) {
    Int value{};
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || at != end || value < low || value > high) {
        throw UsageError(what + " must be a whole number from " + std::to_string(low) + " to " +
                         std::to_string(high) + ", not " + shown(text));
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
};

Options parse(const std::vector<std::string>& args) {
    Options options;
    std::vector<std::string> positional;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-' || (arg[1] >= '0' && arg[1] <= '9')) {
            positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::optional<std::string> inlineValue;
        if (const auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            inlineValue = arg.substr(eq + 1);
            arg.resize(eq);
        }
        auto value = [&]() -> std::string {
            if (inlineValue) {
                return *inlineValue;
            }
            if (i + 1 >= args.size()) {
                throw UsageError("option " + arg + " needs a value");
            }
            return args[++i];
        };
        auto noValue = [&] {
            if (inlineValue) {
                throw UsageError("option " + arg + " takes no value");
            }
        };
        if (arg == "--seed") {
            options.seed = wholeNumber<std::uint64_t>(
                value(), 0, std::numeric_limits<std::uint64_t>::max(), "--seed");
        } else if (arg == "--threads") {
            options.threads = wholeNumber<int>(value(), 1, maxThreads, "--threads");
        } else if (arg == "--points") {
            options.points = wholeNumber<int>(value(), 2, maxPoints, "--points");
            options.curve = true;
        } else if (arg == "--plot") {
            options.plot = value();
            if (options.plot->empty()) {
                throw UsageError("--plot needs a file name");
            }
            options.curve = true;
        } else if (arg == "--curve") {
            noValue();
            options.curve = true;
        } else if (arg == "--json") {
            noValue();
            options.json = true;
        } else if (arg == "--counts") {
            noValue();
            options.counts = true;
        } else if (arg == "--help" || arg == "-h") {
            noValue();
            options.help = true;
        } else if (arg == "--version") {
            noValue();
            options.version = true;
        } else {
            throw UsageError("unknown option " + shown(arg));
        }
    }
    if (options.help || options.version) {
        return options;
    }
    if (options.counts && !options.json) {
        throw UsageError("--counts needs --json");
    }
    if (positional.size() < 2) {
        throw UsageError(positional.empty() ? "missing N and TRIALS" : "missing TRIALS");
    }
    if (positional.size() > 2) {
        throw UsageError("unexpected argument " + shown(positional[2]));
    }
    options.n = wholeNumber<int>(positional[0], 1, Percolation::maxDim, "N");
    options.trials = wholeNumber<std::int64_t>(positional[1], 1, maxTrials, "TRIALS");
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

std::string json(double v) {
    std::array<char, 32> text{};
    const auto result = std::to_chars(text.data(), text.data() + text.size(), v);
    return std::string(text.data(), result.ptr);
}

std::string clock(double seconds) {
    const long long whole = std::llround(seconds);
    std::ostringstream text;
    text << whole / 60 << ':' << std::setw(2) << std::setfill('0') << whole % 60;
    return text.str();
}

// Runs the trials; on a terminal, shows one self-updating progress line meanwhile (at most ten
// updates a second) and clears it at the end.
std::vector<int> runWithProgress(const TrialSettings& settings, const StatsEnvironment& env) {
    if (!env.errIsTerminal) {
        return runTrials(settings);
    }
    std::atomic<std::int64_t> done{0};
    std::vector<int> counts;
    std::exception_ptr failure;
    std::mutex mutex;
    std::condition_variable finishedSignal;
    bool finished = false;
    std::thread runner([&] {
        try {
            counts = runTrials(settings, &done);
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
        const std::int64_t now = done;
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        env.err << "\rtrials " << now << '/' << settings.trials << " ("
                << now * 100 / settings.trials << "%)";
        if (now > 0) {
            env.err << ", about "
                    << clock(elapsed * static_cast<double>(settings.trials - now) /
                             static_cast<double>(now))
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
    return counts;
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

void printJson(std::ostream& out, const Options& options, int threads,
               const ThresholdSummary& summary, double seconds,
               const std::vector<std::pair<double, double>>& curve,
               const std::vector<int>& counts) {
    out << "{\"n\": " << options.n << ", \"trials\": " << options.trials
        << ", \"seed\": " << options.seed << ", \"threads\": " << threads
        << ", \"mean\": " << json(summary.mean)
        << ", \"stddev\": " << (summary.stddev ? json(*summary.stddev) : "null") << ", \"ci95\": "
        << (summary.ci95 ? "[" + json(summary.ci95->first) + ", " + json(summary.ci95->second) + "]"
                         : "null")
        << ", \"seconds\": " << json(seconds);
    if (options.curve) {
        out << ", \"curve\": [";
        for (std::size_t i = 0; i < curve.size(); ++i) {
            out << (i == 0 ? "" : ", ") << '[' << json(curve[i].first) << ", "
                << json(curve[i].second) << ']';
        }
        out << ']';
    }
    if (options.counts) {
        out << ", \"counts\": [";
        for (std::size_t i = 0; i < counts.size(); ++i) {
            out << (i == 0 ? "" : ", ") << counts[i];
        }
        out << ']';
    }
    out << "}\n";
}

int run(const Options& options, const StatsEnvironment& env) {
    const int threads = chooseThreads(options, env);

    // The plot file is opened first, so that a name that cannot be written fails before the
    // trials rather than after them.
    std::ofstream plot;
    if (options.plot) {
        plot.open(*options.plot, std::ios::binary | std::ios::trunc);
        if (!plot) {
            throw RunError("cannot write " + shown(*options.plot) + ": " + std::strerror(errno));
        }
    }

    const TrialSettings settings{options.n, options.trials, options.seed, threads};
    const auto start = std::chrono::steady_clock::now();
    std::vector<int> counts;
    try {
        counts = runWithProgress(settings, env);
    } catch (const std::bad_alloc&) {
        throw RunError("not enough memory for " + std::to_string(threads) + " grids of " +
                       std::to_string(options.n) + " x " + std::to_string(options.n));
    } catch (const std::system_error& e) {
        throw RunError("cannot start " + std::to_string(threads) + " threads: " + e.what());
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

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
    env.out.flush();

    if (options.plot) {
        plot << spanningCurveSvg(curve, options.n, options.trials);
        plot.close();
        if (!plot) {
            throw RunError("cannot write " + shown(*options.plot) + ": " + std::strerror(errno));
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
