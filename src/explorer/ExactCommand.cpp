#include "explorer/ExactCommand.h"

#include "analysis/ThresholdStatistics.h"
#include "arguments/Limits.h"
#include "base/Interrupt.h"
#include "base/Machine.h"
#include "cli/CommandLine.h"
#include "exact/ExactFigures.h"
#include "exact/ExactRun.h"
#include "explorer/stats/Resources.h"
#include "writers/OutputFile.h"
#include "writers/SvgPlot.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <iomanip>
#include <new>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>

namespace {

const char* const usage =
    "Usage: percolation-exact [OPTIONS] N\n"
    "\n"
    "Counts, for the N x N square lattice (site percolation, open boundaries), the\n"
    "configurations with k open sites that join the top row to the bottom row, S(k) for\n"
    "k = 0 .. N^2, by a transfer matrix, and from them exactly the mean threshold (the fraction\n"
    "open at first spanning in a uniformly random order), its standard deviation and the\n"
    "spanning probability R_N(p). On the torus (--boundary periodic) S(k) counts the\n"
    "configurations in which a cluster wraps, horizontally or vertically, and the figures are\n"
    "those of the first wrap either way and R_e,N(p). With --model bond (every site present,\n"
    "k open bonds of the 2N(N - 1)) or --lattice triangular (sites joined also to the one\n"
    "below and to the right) the grid is open or, with --boundary periodic, the torus.\n"
    "\n"
    "  N                 side of the grid, 1 to 16 open, 1 to 12 periodic (open, on ten\n"
    "                    threads: 14 takes under a minute and 1.5 GiB, 15 two minutes and\n"
    "                    3.7 GiB, 16 seven minutes and 10 GiB; periodic: 8 takes 10 to 20 s\n"
    "                    and 1 GiB, 9 a minute and 13 GiB on 15 threads; a size the memory\n"
    "                    cannot hold is refused); square bonds 2 to 12 (11 takes 22 s and\n"
    "                    1.2 GiB, 12 two and a half minutes and 5 GiB), triangular sites 1\n"
    "                    to 13 (12 takes 15 s and 0.9 GiB, 13 70 s and 2.9 GiB), on one\n"
    "                    thread; their torus: bonds 2 to 6 (6 takes 85 s and 7 GiB),\n"
    "                    triangular sites 1 to 7 (7 takes 26 s and 2.9 GiB)\n"
    "  --boundary B      open (the default) or periodic\n"
    "  --lattice L       square (the default) or triangular (sites only)\n"
    "  --model M         site (the default) or bond (square lattice only)\n"
    "  --memory GIB      at most GIB GiB for the counts (default what is available; the\n"
    "                    frontiers and their hash take about a third more; the open grid\n"
    "                    counts more moduli in one pass the more it has)\n"
    "  --threads T       threads for the counting (default the job's CPUs: affinity, cgroup\n"
    "                    quota, SLURM_CPUS_PER_TASK, OMP_NUM_THREADS; at most the hardware's;\n"
    "                    the counts are the same for any number)\n"
    "  --points M        R_N(p) at M evenly spaced p from 0 to 1 (default 101, 2 to 1000000)\n"
    "  --json            one JSON object: n, lattice, model, boundary, cells (the sites),\n"
    "                    elements (sites or bonds), spanning (S(k) as decimal strings; on\n"
    "                    the torus the wrapping counts), mean, stddev, curve, states, seconds\n"
    "  --plot FILE.svg   write an SVG plot of R_N(p)\n"
    "  -h, --help        show this help and exit\n"
    "  --version         show the version and exit\n";

constexpr int maxMemoryGib = 1 << 20;

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The one line a refused number gets, as the explorer's other front ends say it.
int wholeNumber(const std::string& text, const limits::Whole<int>& range, const std::string& what) {
    if (const std::optional<int> value = range.read(text)) {
        return *value;
    }
    throw UsageError(limits::refusal(what, range.accepted(), shownArgument(text)));
}

struct Options {
    int n = 0;
    int points = 101;
    int threads = 0;    // the hardware's
    int memoryGib = 0;  // what is available
    bool periodic = false;
    LatticeKind lattice = LatticeKind::square;
    Model model = Model::site;
    bool json = false;
    std::string plot;
    bool help = false;
    bool version = false;
};

Options parse(const std::vector<std::string>& args) {
    Options options;
    CLI::App app;
    app.set_help_flag();
    app.allow_extras(false);
    std::vector<std::string> operands;
    std::string points;
    std::string threads;
    std::string memory;
    std::string boundary;
    std::string lattice;
    std::string model;
    app.add_option("operands", operands);
    auto* boundaryOption = app.add_option("--boundary", boundary);
    auto* latticeOption = app.add_option("--lattice", lattice);
    auto* modelOption = app.add_option("--model", model);
    auto* pointsOption = app.add_option("--points", points);
    auto* threadsOption = app.add_option("--threads", threads);
    auto* memoryOption = app.add_option("--memory", memory);
    auto* plotOption = app.add_option("--plot", options.plot);
    app.add_flag("--json", options.json);
    app.add_flag("-h,--help", options.help);
    app.add_flag("--version", options.version);
    if (const auto error = parseArguments(app, args)) {
        throw UsageError(*error);
    }
    if (options.help || options.version) {
        return options;
    }
    if (operands.size() != 1) {
        throw UsageError(operands.empty() ? "N is missing"
                                          : "unexpected argument " + shownArgument(operands[1]));
    }
    if (boundaryOption->count() > 0) {
        const std::optional<Boundary> chosen = limits::checkBoundary(boundary);
        if (!chosen) {
            throw UsageError(
                limits::refusal("--boundary", limits::acceptedBoundary, shownArgument(boundary)));
        }
        options.periodic = *chosen == Boundary::periodic;
    }
    if (latticeOption->count() > 0) {
        const std::optional<LatticeKind> chosen = limits::checkLattice(lattice);
        if (!chosen) {
            throw UsageError(
                limits::refusal("--lattice", limits::acceptedLattice, shownArgument(lattice)));
        }
        options.lattice = *chosen;
    }
    if (modelOption->count() > 0) {
        const std::optional<Model> chosen = limits::checkModel(model);
        if (!chosen) {
            throw UsageError(
                limits::refusal("--model", limits::acceptedModel, shownArgument(model)));
        }
        options.model = *chosen;
    }
    const Boundary chosenBoundary = options.periodic ? Boundary::periodic : Boundary::open;
    if (const auto refused =
            limits::exactLatticeRefusal(options.lattice, options.model, chosenBoundary)) {
        throw UsageError(*refused);
    }
    const bool squareSites = options.lattice == LatticeKind::square && options.model == Model::site;
    const std::string side = squareSites ? (options.periodic ? "N on the torus" : "N")
                                         : std::string("N on the ") + latticeName(options.lattice) +
                                               " lattice (" + modelName(options.model) + ")" +
                                               (options.periodic ? " on the torus" : "");
    options.n = wholeNumber(
        operands[0], limits::exactSides(options.lattice, options.model, chosenBoundary), side);
    if (pointsOption->count() > 0) {
        options.points = wholeNumber(points, limits::points, "--points");
    }
    if (threadsOption->count() > 0) {
        options.threads = wholeNumber(threads, limits::threads, "--threads");
    }
    if (memoryOption->count() > 0) {
        options.memoryGib = wholeNumber(memory, {1, maxMemoryGib}, "--memory");
    }
    if (plotOption->count() > 0 && options.plot.empty()) {
        throw UsageError("--plot needs a file name");
    }
    return options;
}

void writeText(std::ostream& out, const SpanningCounts& counts, const ExactFigures& figures,
               const std::vector<std::pair<double, double>>& curve, double seconds) {
    const int n = counts.n;
    const bool torus = counts.periodic;
    const bool bonds = counts.model == Model::bond;
    out << "grid               " << n << " x " << n << ", " << modelName(counts.model)
        << " percolation"
        << (counts.lattice == LatticeKind::square
                ? std::string()
                : std::string(" on the ") + latticeName(counts.lattice) + " lattice")
        << ", " << (torus ? "periodic boundaries (torus)\n" : "open boundaries\n")
        << (torus ? "mean first wrap    " : "mean threshold     ")
        << fixedDecimals(figures.meanThreshold, 10) << " (exact)\n"
        << "std deviation      " << fixedDecimals(figures.stddev, 10) << '\n'
        << "states             " << counts.largestStateCount << " at the widest step\n"
        << "elapsed            " << fixedDecimals(seconds, 3) << " s\n"
        << "\nS(k): configurations with k open " << (bonds ? "bonds" : "sites") << " that "
        << (torus ? "wrap either way\n" : "span\n");
    std::vector<std::string> decimals;
    std::size_t width = 4;
    for (const BigCount& s : counts.spanning) {
        decimals.push_back(s.decimal());
        width = std::max(width, decimals.back().size());
    }
    const int column = static_cast<int>(width) + 4;
    out << std::setw(6) << "k" << std::setw(column) << "S(k)" << std::setw(16)
        << (torus ? "P(wraps | k)\n" : "P(spans | k)\n");
    for (std::size_t k = 0; k < decimals.size(); ++k) {
        out << std::setw(6) << k << std::setw(column) << decimals[k] << std::setw(15)
            << fixedDecimals(figures.spansGiven[k], 10) << '\n';
    }
    out << (torus ? "\nwrapping probability R_e," : "\nspanning probability R_") << n << "(p)\n"
        << std::setw(10) << "p" << std::setw(16) << "R(p)\n";
    for (const auto& [p, r] : curve) {
        out << std::setw(10) << fixedDecimals(p, 6) << std::setw(15) << fixedDecimals(r, 10)
            << '\n';
    }
}

void writeJson(std::ostream& out, const SpanningCounts& counts, const ExactFigures& figures,
               const std::vector<std::pair<double, double>>& curve, double seconds) {
    nlohmann::json j;
    j["n"] = counts.n;
    j["lattice"] = latticeName(counts.lattice);
    j["model"] = modelName(counts.model);
    j["boundary"] = counts.periodic ? "periodic" : "open";
    j["cells"] = counts.n * counts.n;
    j["elements"] = counts.spanning.size() - 1;
    nlohmann::json spanning = nlohmann::json::array();
    for (const BigCount& s : counts.spanning) {
        spanning.push_back(s.decimal());
    }
    j["spanning"] = spanning;
    j["mean"] = figures.meanThreshold;
    j["stddev"] = figures.stddev;
    nlohmann::json rows = nlohmann::json::array();
    for (const auto& [p, r] : curve) {
        rows.push_back({p, r});
    }
    j["curve"] = rows;
    j["states"] = counts.largestStateCount;
    j["seconds"] = seconds;
    out << j.dump() << '\n';
}

std::string plotOf(const SpanningCounts& counts,
                   const std::vector<std::pair<double, double>>& curve) {
    const std::string side = std::to_string(counts.n);
    const std::string what =
        counts.lattice == LatticeKind::square && counts.model == Model::site
            ? std::string()
            : std::string(", ") + latticeName(counts.lattice) + " " + modelName(counts.model) + "s";
    PlotSeries series{"exact, " + side + " \xc3\x97 " + side + what, curve, 0, false, false, {}};
    if (counts.periodic) {
        return curvesSvg(
            "Wrapping probability R_e(p), exact, " + side + " \xc3\x97 " + side + " torus",
            {PlotPanel{"wrapping probability R_e(p), either way", {series}}});
    }
    return curvesSvg(
        "Spanning probability R(p), exact, " + side + " \xc3\x97 " + side + " grid" + what,
        {PlotPanel{"spanning probability R(p)", {series}}});
}

}  // namespace

int runExactCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                    stats::Interrupt* interrupt) {
    Options options;
    try {
        options = parse(args);
    } catch (const UsageError& e) {
        err << "percolation-exact: " << e.what() << " (see --help)\n";
        return 2;
    }
    if (options.help) {
        out << usage;
        return flushedOutput(out, err, "percolation-exact");
    }
    if (options.version) {
        out << "percolation-exact " << PERCOLATION_VERSION << '\n';
        return flushedOutput(out, err, "percolation-exact");
    }
    try {
        const auto start = std::chrono::steady_clock::now();
        // The job's CPUs (affinity, cgroup quota, SLURM_CPUS_PER_TASK, OMP_NUM_THREADS) by
        // default; under an address-space limit each thread's stack and arena come out of what
        // the counts may take.
        const stats::Machine machine = stats::thisMachine();
        std::optional<std::string> fewerThreads;  // said once the counts are not refused
        int threads =
            options.threads > 0 ? options.threads : static_cast<int>(machine.hardwareThreads);
        if (options.threads == 0 && machine.threadOverhead > 0) {
            // By default no more threads than leave the counts half of the memory.
            const auto fit = static_cast<int>(
                std::min<std::uint64_t>(static_cast<std::uint64_t>(threads),
                                        machine.availableMemory / 2 / machine.threadOverhead));
            if (fit < threads) {
                threads = std::max(fit, 1);
                fewerThreads =
                    "percolation-exact: under the address-space limit each thread's "
                    "stack and arena take " +
                    stats::gibibytes(machine.threadOverhead) + ": running " +
                    std::to_string(threads) + (threads == 1 ? " thread" : " threads");
            }
        }
        const std::uint64_t overhead = machine.threadOverhead * static_cast<std::uint64_t>(threads);
        const std::uint64_t available =
            machine.availableMemory > overhead ? machine.availableMemory - overhead : 0;
        const std::uint64_t memory =
            options.memoryGib > 0 ? std::min(available, std::uint64_t(options.memoryGib) << 30)
                                  : available;
        // A name that cannot be written fails before the counts rather than minutes after them.
        if (!options.plot.empty()) {
            stats::checkWritable(options.plot);
        }
        if (const auto refusal = exactMemoryRefusal(options.lattice, options.model, options.n,
                                                    options.periodic, memory, memory < available)) {
            err << "percolation-exact: " << *refusal << '\n';
            return 1;
        }
        if (fewerThreads) {
            err << *fewerThreads << '\n';
        }
        const std::atomic<bool>* cancel = nullptr;
        if (interrupt != nullptr) {
            cancel = &interrupt->requested;
            interrupt->watched = true;
        }
        const SpanningCounts counts = exactCounts(options.lattice, options.model, options.n,
                                                  options.periodic, memory, threads, cancel);
        if (interrupt != nullptr) {
            interrupt->watched = false;  // counted: a signal now just ends it
        }
        const ExactFigures figures = exactFigures(counts);
        const auto curve = exactCurve(figures, options.points);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!options.plot.empty()) {
            stats::replaceFile(options.plot, plotOf(counts, curve));
        }
        std::ostringstream text;
        if (options.json) {
            writeJson(text, counts, figures, curve, seconds);
        } else {
            writeText(text, counts, figures, curve, seconds);
        }
        out << text.str();
        if (!out.flush()) {
            err << "percolation-exact: cannot write the results to standard output\n";
            return 1;
        }
        return 0;
    } catch (const ExactCancelled&) {
        const int signal = interrupt != nullptr ? interrupt->signal.load() : SIGINT;
        err << "percolation-exact: stopped by " << stats::interruptName(signal)
            << " before the counts finished; nothing is written\n";
        return 128 + signal;
    } catch (const ExactMemoryExceeded& e) {
        err << "percolation-exact: " << options.n << " x " << options.n << ": " << e.what() << '\n';
        return 1;
    } catch (const std::bad_alloc&) {
        err << "percolation-exact: not enough memory for the " << options.n << " x " << options.n
            << " transfer matrix\n";
        return 1;
    } catch (const std::exception& e) {
        err << "percolation-exact: " << e.what() << '\n';
        return 1;
    }
}
