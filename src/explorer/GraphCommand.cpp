#include "explorer/GraphCommand.h"

#include "arguments/GraphLimits.h"
#include "arguments/Limits.h"
#include "base/Binomial.h"
#include "base/Errors.h"
#include "base/Interrupt.h"
#include "base/Machine.h"
#include "cli/CommandLine.h"
#include "engine/ThresholdTrials.h"
#include "explorer/GraphSaved.h"
#include "explorer/stats/Progress.h"
#include "graph/Generators.h"
#include "graph/GraphInput.h"
#include "graph/GraphReport.h"
#include "writers/GraphWriter.h"
#include "writers/OutputFile.h"

#include <CLI/CLI.hpp>

#include <chrono>
#include <cmath>
#include <csignal>
#include <fstream>
#include <limits>
#include <locale>
#include <new>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>

namespace {

const char* const usage =
    "Usage: percolation-graph [OPTIONS] GRAPH TRIALS\n"
    "  or:  percolation-graph --generate SPEC [OPTIONS] TRIALS\n"
    "  or:  percolation-graph --merge [--json] [--plot FILE.svg] [--save FILE] FILE...\n"
    "\n"
    "Percolation on any graph: each trial opens the nodes (site percolation) or the edges\n"
    "(bond) one at a time, in a uniformly random order or a targeted one, and the\n"
    "observables after each opening are carried to every p: S(p), the largest cluster's\n"
    "fraction of the nodes; the second largest's; chi(p), the mean size of the cluster of an\n"
    "open node outside the largest (sum of s^2 over sum of s); the number of clusters; each\n"
    "with its standard error over the trials. With the uniform order each element is open\n"
    "with probability p (Newman and Ziff's convolution); a targeted order removes the\n"
    "highest first, so at p the open elements are the fraction p it would remove last. Each\n"
    "trial's p of the largest jump of S and of the peak of chi estimate the threshold.\n"
    "\n"
    "  GRAPH             an edge list (\"u v\" a line; # or % comments; whole-number ids kept\n"
    "                    as written, 0-based when the smallest is 0, else 1-based; any other\n"
    "                    id makes them all names, numbered as first seen), a Matrix Market\n"
    "                    file (coordinate), or the binary form --write-binary writes\n"
    "  TRIALS            trials of each order, 1 to 100000000\n"
    "  --generate SPEC   in place of GRAPH, a graph made from the seed: er:N:MEAN_DEGREE\n"
    "                    (Erdos-Renyi), regular:N:K, config:N:EXPONENT[:KMIN] (power-law\n"
    "                    degrees from KMIN, 2 by default, to sqrt(N); the configuration model,\n"
    "                    self-loops and repeats dropped) or lattice:square:L\n"
    "  --model M         site (the default: nodes open) or bond (edges open, every node there)\n"
    "  --order O         uniform (the default, random failure), degree (attack: the highest\n"
    "                    degree removed first; an edge's degree is the edges beside it),\n"
    "                    adaptive-degree (sites: the highest degree among the nodes left, as\n"
    "                    they go), or FILE: one score a line, a node's (or an edge's, in the\n"
    "                    order listed), the highest removed first; ties in a random order of\n"
    "                    the trial's seed. Several, comma-separated, run one after another\n"
    "  --points M        the curves at M evenly spaced p from 0 to 1 (default 101, 2 to\n"
    "                    1000000)\n"
    "  --p LIST          the curves at these p: \"0.2,0.25\" or FROM:TO:STEP\n"
    "  --seed S          seed of the orders (and of a generated graph), 0 to 2^64 - 1\n"
    "                    (default 592746)\n"
    "  --threads T       worker threads, 1 to 4096 (default the job's CPUs; fewer when\n"
    "                    memory holds fewer trials, with a note)\n"
    "  --self-loops K    keep or drop (the default) edges from a node to itself\n"
    "  --repeated-edges K  keep or drop (the default) an edge listed again\n"
    "  --base B          whole-number ids counted from 0, 1 or auto (the default)\n"
    "  --write-binary FILE  write the graph in the binary form, for a faster read next time\n"
    "  --first-trial K   index of the first trial (default 0): parts of a run, each with its\n"
    "                    own range of trials, merge into one\n"
    "  --save FILE       also keep the run (its trials' sums at each p) for --merge\n"
    "  --merge           FILE... are runs saved by --save, of one graph, model, seed, p and\n"
    "                    orders over trials no two share: their figures as one run's\n"
    "  --json            one JSON object: graph, model, trials, seed, threads, seconds, and a\n"
    "                    run an order: largest_jump, chi_peak, rows of p, S, second, chi,\n"
    "                    clusters, each with its _error\n"
    "  --plot FILE.svg   write an SVG plot of S(p) and chi(p), a curve an order\n"
    "  -h, --help        show this help and exit\n"
    "  --version         show the version and exit\n";

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The command's validated plan: every argument read once, from the one table of limits.
struct GraphPlan {
    std::string file;
    std::optional<limits::GraphGenerator> generator;
    std::string generatorText;
    std::int64_t trials = 0;
    Model model = Model::site;
    std::vector<std::string> orders{"uniform"};
    std::vector<double> ps;
    std::uint64_t seed = limits::defaultSeed;
    std::optional<int> threads;
    GraphReading reading;
    std::string writeBinary;
    std::uint64_t firstTrial = 0;
    std::string save;
    bool merge = false;
    std::vector<std::string> mergeFiles;
    bool json = false;
    std::string plot;
    bool help = false;
    bool version = false;
};

template <typename T>
T checked(const std::optional<T>& value, const std::string& name, const std::string& accepted,
          const std::string& text) {
    if (!value) {
        throw UsageError(limits::refusal(name, accepted, shownArgument(text)));
    }
    return *value;
}

std::vector<std::string> commaList(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        out.push_back(text.substr(start, comma - start));
        if (comma == std::string::npos) {
            return out;
        }
        start = comma + 1;
    }
}

GraphPlan parse(const std::vector<std::string>& args) {
    GraphPlan plan;
    CLI::App app;
    app.set_help_flag();
    app.allow_extras(false);
    std::vector<std::string> operands;
    std::string generate, model, order, points, p, seed, threads, loops, repeats, base, first;
    app.add_option("operands", operands);
    auto* generateOption = app.add_option("--generate", generate);
    auto* modelOption = app.add_option("--model", model);
    auto* orderOption = app.add_option("--order", order);
    auto* pointsOption = app.add_option("--points", points);
    auto* pOption = app.add_option("--p", p);
    auto* seedOption = app.add_option("--seed", seed);
    auto* threadsOption = app.add_option("--threads", threads);
    auto* loopsOption = app.add_option("--self-loops", loops);
    auto* repeatsOption = app.add_option("--repeated-edges", repeats);
    auto* baseOption = app.add_option("--base", base);
    auto* binaryOption = app.add_option("--write-binary", plan.writeBinary);
    auto* plotOption = app.add_option("--plot", plan.plot);
    auto* firstOption = app.add_option("--first-trial", first);
    auto* saveOption = app.add_option("--save", plan.save);
    app.add_flag("--merge", plan.merge);
    app.add_flag("--json", plan.json);
    app.add_flag("-h,--help", plan.help);
    app.add_flag("--version", plan.version);
    if (const auto error = parseArguments(app, args)) {
        throw UsageError(*error);
    }
    if (plan.help || plan.version) {
        return plan;
    }
    if (plan.merge) {
        for (auto* option :
             {generateOption, modelOption, orderOption, pointsOption, pOption, seedOption,
              threadsOption, loopsOption, repeatsOption, baseOption, binaryOption, firstOption}) {
            if (option->count() > 0) {
                throw UsageError(option->get_name() +
                                 " does not go with --merge: the saved runs say what they are");
            }
        }
        if (operands.empty()) {
            throw UsageError("--merge needs the saved runs, FILE...");
        }
        plan.mergeFiles = operands;
        if (saveOption->count() > 0 && plan.save.empty()) {
            throw UsageError("--save needs a file name");
        }
        return plan;
    }
    const bool generated = generateOption->count() > 0;
    const std::size_t wanted = generated ? 1 : 2;
    if (operands.size() < wanted) {
        throw UsageError(
            generated ? "TRIALS is missing"
                      : (operands.empty() ? "GRAPH and TRIALS are missing" : "TRIALS is missing"));
    }
    if (operands.size() > wanted) {
        throw UsageError("unexpected argument " + shownArgument(operands[wanted]) +
                         (generated ? " (--generate takes the place of GRAPH)" : ""));
    }
    if (generated) {
        plan.generator = checked(limits::checkGenerator(generate), "--generate",
                                 limits::acceptedGenerator, generate);
        plan.generatorText = generate;
    } else {
        plan.file = operands[0];
    }
    const std::string& trials = operands.back();
    plan.trials = checked(limits::trials.read(trials), "TRIALS", limits::trials.accepted(), trials);
    if (modelOption->count() > 0) {
        plan.model = checked(limits::checkModel(model), "--model", limits::acceptedModel, model);
    }
    if (orderOption->count() > 0) {
        plan.orders = commaList(order);
        for (const std::string& o : plan.orders) {
            if (o.empty()) {
                throw UsageError(
                    limits::refusal("--order", limits::acceptedGraphOrder, shownArgument(order)));
            }
            if (limits::checkGraphOrderName(o) == limits::GraphOrder::adaptiveDegree &&
                plan.model == Model::bond) {
                throw UsageError("--order adaptive-degree removes nodes: it is for --model site");
            }
        }
    }
    if (pointsOption->count() > 0 && pOption->count() > 0) {
        throw UsageError("--points and --p do not go together: --p gives the p themselves");
    }
    plan.ps = evenGrid(limits::defaultPoints);
    if (pointsOption->count() > 0) {
        plan.ps = evenGrid(
            checked(limits::points.read(points), "--points", limits::points.accepted(), points));
    }
    if (pOption->count() > 0) {
        plan.ps = checked(limits::checkPList(p), "--p", limits::acceptedP, p);
    }
    if (seedOption->count() > 0) {
        plan.seed = checked(limits::checkSeed(seed), "--seed", limits::seed.accepted(), seed);
    }
    if (threadsOption->count() > 0) {
        plan.threads = checked(limits::threads.read(threads), "--threads",
                               limits::threads.accepted(), threads);
    }
    if (loopsOption->count() > 0) {
        plan.reading.policy.keepSelfLoops =
            checked(limits::checkKeep(loops), "--self-loops", limits::acceptedKeepDrop, loops);
    }
    if (repeatsOption->count() > 0) {
        plan.reading.policy.keepRepeats = checked(limits::checkKeep(repeats), "--repeated-edges",
                                                  limits::acceptedKeepDrop, repeats);
    }
    if (baseOption->count() > 0) {
        if (base == "0") {
            plan.reading.base = IdBase::zero;
        } else if (base == "1") {
            plan.reading.base = IdBase::one;
        } else if (base != "auto") {
            throw UsageError(limits::refusal("--base", limits::acceptedBase, shownArgument(base)));
        }
    }
    if (generated &&
        (loopsOption->count() > 0 || repeatsOption->count() > 0 || baseOption->count() > 0)) {
        throw UsageError(
            "--self-loops, --repeated-edges and --base are for a graph read from a "
            "file, not --generate");
    }
    if (firstOption->count() > 0) {
        plan.firstTrial = checked(limits::firstTrial.read(first), "--first-trial",
                                  limits::firstTrial.accepted(), first);
    }
    for (auto* option : {binaryOption, plotOption, saveOption}) {
        const std::string& name = option == binaryOption ? plan.writeBinary
                                  : option == plotOption ? plan.plot
                                                         : plan.save;
        if (option->count() > 0 && name.empty()) {
            throw UsageError(option->get_name() + " needs a file name");
        }
    }
    // Two outputs named alike would leave only the last written.
    const std::string refusal = stats::oneFileTwice(
        {{"--write-binary", plan.writeBinary}, {"--plot", plan.plot}, {"--save", plan.save}});
    if (!refusal.empty()) {
        throw UsageError(refusal);
    }
    return plan;
}

// A file's name as the output shows it: as given where it is printable, else escaped.
std::string shownName(const std::string& name) {
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u >= 0x7f) {
            return shownArgument(name);
        }
    }
    return name;
}

// A scores file: one number a line, as many as the elements.
std::vector<double> readScores(const std::string& file, std::int64_t elements, Model model) {
    std::ifstream in(file);
    if (!in) {
        throw UsageError(
            limits::refusal("--order", limits::acceptedGraphOrder, shownArgument(file)) +
            " (no such file)");
    }
    std::vector<double> scores;
    std::string line;
    std::uint64_t number = 0;
    while (std::getline(in, line)) {
        ++number;
        const std::size_t start = line.find_first_not_of(" \t\r");
        if (start == std::string::npos || line[start] == '#') {
            continue;
        }
        const std::size_t end = line.find_last_not_of(" \t\r");
        const std::string field = line.substr(start, end - start + 1);
        std::istringstream read(field);
        read.imbue(std::locale::classic());
        double value = 0;
        if (!(read >> value) || !read.eof() || !std::isfinite(value)) {
            throw stats::RunError(shownName(file) + ": line " + std::to_string(number) +
                                  ": expected a score (a number), found " + shownArgument(field));
        }
        scores.push_back(value);
    }
    if (static_cast<std::int64_t>(scores.size()) != elements) {
        throw stats::RunError(shownName(file) + " holds " + std::to_string(scores.size()) +
                              " scores, where the graph has " + std::to_string(elements) +
                              (model == Model::site ? " nodes" : " edges"));
    }
    return scores;
}

}  // namespace

// The run's files and its figures on standard output; the exit status.
int writeResults(const GraphPlan& plan, const GraphReport& report, std::ostream& out,
                 std::ostream& err) {
    if (!plan.save.empty()) {
        stats::replaceFile(plan.save, graphSavedJson(report));
    }
    if (!plan.plot.empty()) {
        stats::replaceFile(plan.plot, graphPlotSvg(report));
    }
    std::ostringstream text;
    if (plan.json) {
        writeGraphJson(text, report);
    } else {
        writeGraphText(text, report);
    }
    out << text.str();
    if (!out.flush()) {
        err << "percolation-graph: cannot write the results to standard output\n";
        return 1;
    }
    return 0;
}

int runGraphCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                    bool errIsTerminal, stats::Interrupt* interrupt) {
    GraphPlan plan;
    try {
        plan = parse(args);
    } catch (const UsageError& e) {
        err << "percolation-graph: " << e.what() << " (see --help)\n";
        return 2;
    }
    if (plan.help) {
        out << usage;
        return flushedOutput(out, err, "percolation-graph");
    }
    if (plan.version) {
        out << "percolation-graph " << PERCOLATION_VERSION << '\n';
        return flushedOutput(out, err, "percolation-graph");
    }
    try {
        const auto start = std::chrono::steady_clock::now();
        for (const std::string& file : {plan.plot, plan.writeBinary, plan.save}) {
            if (!file.empty()) {
                stats::checkWritable(file);
            }
        }
        if (plan.merge) {
            std::vector<GraphReport> saved;
            for (const std::string& file : plan.mergeFiles) {
                try {
                    saved.push_back(readSavedGraph(file));
                } catch (const SavedGraphError& e) {
                    throw stats::RunError(shownName(file) + ": " + e.what());
                }
            }
            return writeResults(plan, mergeSavedGraphs(saved, plan.mergeFiles), out, err);
        }
        GraphReport report;
        Graph graph;
        if (plan.generator) {
            graph = generateGraph(*plan.generator, plan.seed);
            report.source = plan.generatorText;
            report.format = "generated";
        } else {
            GraphSource source;
            graph = readGraph(plan.file, plan.reading, &source);
            report.source = shownName(plan.file);
            report.format = source.format;
        }
        if (!plan.writeBinary.empty()) {
            stats::replaceFile(plan.writeBinary, binaryGraph(graph));
        }
        report.nodes = graph.nodes;
        report.edges = graph.edges();
        report.fingerprint = graphFingerprint(graph);
        report.ranges = {{plan.firstTrial, plan.trials}};
        report.selfLoopsDropped = graph.selfLoopsDropped;
        report.repeatsDropped = graph.repeatsDropped;
        if (graph.nodes > maxGraphNodes) {
            throw stats::RunError("the graph has " + std::to_string(graph.nodes) +
                                  " nodes, where the trials take at most 2147483647");
        }
        if (graph.edges() > std::numeric_limits<std::uint32_t>::max() &&
            plan.model == Model::bond) {
            throw stats::RunError("the graph has " + std::to_string(graph.edges()) +
                                  " edges, where bond trials take at most 4294967295");
        }
        if (graph.edges() == 0 && plan.model == Model::bond) {
            throw stats::RunError("the graph has no edge for bond percolation to open");
        }
        if (plan.model == Model::site) {
            graph.adjacency();
        }
        report.graphBytes = graph.bytes();
        report.model = plan.model;
        report.trials = plan.trials;
        report.seed = plan.seed;

        GraphSettings settings;
        settings.model = plan.model;
        settings.trials = plan.trials;
        settings.seed = plan.seed;
        settings.firstTrial = plan.firstTrial;
        settings.ps = plan.ps;
        const std::int64_t elements = plan.model == Model::site
                                          ? std::int64_t{graph.nodes}
                                          : static_cast<std::int64_t>(graph.edges());
        const stats::Machine machine = stats::thisMachine();
        stats::ThreadDemand demand;
        demand.asked = plan.threads;
        demand.trials = plan.trials;
        demand.perThread = graphTrialBytes(graph, settings);
        demand.shared = graphSharedBytes(graph, settings);
        demand.grid = std::to_string(graph.nodes) + "-node graph's";
        const stats::ThreadChoice choice = stats::chooseThreads(demand, machine);
        if (choice.refusal) {
            throw stats::RunError(*choice.refusal);
        }
        if (choice.note) {
            err << "percolation-graph: " << *choice.note << '\n';
        }
        settings.threads = choice.threads;
        report.threads = choice.threads;
        const std::atomic<bool>* cancel = nullptr;
        if (interrupt != nullptr) {
            cancel = &interrupt->requested;
            interrupt->watched = true;
        }
        const stats::ProgressDisplay display{&err, errIsTerminal, 60, "percolation-graph"};
        // Every file of scores read before the first trial, so a bad one costs no run.
        std::vector<std::vector<double>> scores;
        for (const std::string& order : plan.orders) {
            scores.push_back(limits::checkGraphOrderName(order)
                                 ? std::vector<double>()
                                 : readScores(order, elements, plan.model));
        }
        for (std::size_t k = 0; k < plan.orders.size(); ++k) {
            const std::string& order = plan.orders[k];
            const auto named = limits::checkGraphOrderName(order);
            settings.order = named.value_or(limits::GraphOrder::scores);
            settings.scores = std::move(scores[k]);
            GraphRun run;
            run.order = named ? order : shownName(order);
            run.curve = stats::runWithProgress(
                plan.trials, display, [&](stats::ProgressCounters* counters) {
                    return runGraphTrials(
                        graph, settings, counters != nullptr ? &counters->trials : nullptr, cancel);
                });
            report.runs.push_back(std::move(run));
        }
        if (interrupt != nullptr) {
            interrupt->watched = false;
        }
        report.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return writeResults(plan, report, out, err);
    } catch (const UsageError& e) {
        err << "percolation-graph: " << e.what() << " (see --help)\n";
        return 2;
    } catch (const TrialsCancelled&) {
        const int signal = interrupt != nullptr ? interrupt->signal.load() : SIGINT;
        err << "percolation-graph: stopped by " << stats::interruptName(signal)
            << " before the trials finished; no figures are written"
            << (plan.writeBinary.empty() ? "" : " (the graph's binary form is)") << '\n';
        return 128 + signal;
    } catch (const GraphInputError& e) {
        err << "percolation-graph: " << (plan.generator ? plan.generatorText : shownName(plan.file))
            << ": " << e.what() << '\n';
        return 1;
    } catch (const std::bad_alloc&) {
        err << "percolation-graph: not enough memory for the graph and its trials\n";
        return 1;
    } catch (const std::exception& e) {
        err << "percolation-graph: " << e.what() << '\n';
        return 1;
    }
}
