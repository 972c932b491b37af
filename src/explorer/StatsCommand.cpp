#include "explorer/StatsCommand.h"

#include "cli/CommandLine.h"
#include "explorer/CostGrowth.h"
#include "explorer/SvgPlot.h"
#include "explorer/stats/Figures.h"
#include "explorer/stats/Flags.h"
#include "explorer/stats/Plan.h"
#include "explorer/stats/Progress.h"
#include "explorer/stats/SavedRun.h"
#include "explorer/stats/Writers.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <fstream>
#include <memory>
#include <new>
#include <ostream>
#include <system_error>

namespace stats {
namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A file opened (and so emptied) before the trials, so that a name that cannot be written
// fails before them rather than after.
std::ofstream openOutput(const std::string& file) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) {
        throw RunError("cannot write " + shownArgument(file) + ": " + std::strerror(errno));
    }
    return out;
}

void finishOutput(std::ofstream& out, const std::string& file, const std::string& text) {
    out << text;
    out.close();
    if (!out) {
        throw RunError("cannot write " + shownArgument(file) + ": " + std::strerror(errno));
    }
}

CostReport runCost(const Plan& plan, int threads, const ProgressDisplay& progress) {
    const CostSettings settings{plan.maxN, plan.trials, plan.seed, threads, plan.budget};
    const auto total = 2 * plan.trials * static_cast<std::int64_t>(costSizes(plan.maxN).size());
    const auto start = std::chrono::steady_clock::now();
    CostReport report;
    report.threads = threads;
    try {
        report.series = runWithProgress(total, progress, [&](std::atomic<std::int64_t>* done) {
            return runCostGrowth(settings, done);
        });
    } catch (const std::bad_alloc&) {
        throw RunError("not enough memory for " + std::to_string(threads) + " grids of " +
                       std::to_string(plan.n) + " x " + std::to_string(plan.n));
    } catch (const std::system_error& e) {
        throw RunError("cannot start " + std::to_string(threads) + " threads: " + e.what());
    }
    report.seconds = secondsSince(start);
    return report;
}

int run(Plan plan, const StatsEnvironment& env) {
    const auto start = std::chrono::steady_clock::now();
    const Machine machine{env.hardwareThreads, env.availableMemory};
    const ProgressDisplay progress{&env.err, env.errIsTerminal};
    std::unique_ptr<TrialSource> source;
    int threads = 1;
    if (plan.command == Command::merge) {
        auto saved = std::make_unique<SavedTrials>(plan.files);
        saved->completePlan(plan);
        source = std::move(saved);
    } else {
        threads = threadsFor(plan, plan.n, machine);
        if (plan.command == Command::threshold) {
            source = std::make_unique<LocalTrials>(machine, threads, progress, env.study);
        }
    }
    if (!env.writesFiles) {
        plan.plot.reset();
        plan.save.reset();
    }
    std::ofstream plot = plan.plot ? openOutput(*plan.plot) : std::ofstream();
    std::ofstream saved = plan.save ? openOutput(*plan.save) : std::ofstream();

    std::string svg;
    if (plan.command == Command::cost) {
        const CostReport report = runCost(plan, threads, progress);
        if (plan.json) {
            writeCostJson(env.out, plan, report);
        } else {
            writeCostText(env.out, plan, report);
        }
        svg = plan.plot ? costGrowthSvg(report.series, plan.trials) : "";
    } else {
        Report report;
        report.ranks = env.ranks;
        for (std::size_t i = 0; i < plan.sizes.size(); ++i) {
            report.sizes.push_back(figuresOf(plan, source->size(plan, i)));
        }
        if (plan.save) {
            const std::vector<SizeTrials> trials(report.sizes.begin(), report.sizes.end());
            finishOutput(saved, *plan.save, savedRunText(plan, trials));
        }
        report.estimate = estimateOf(plan, report.sizes);
        report.seconds = secondsSince(start);
        if (plan.json) {
            writeJson(env.out, plan, report);
        } else {
            writeText(env.out, plan, report);
        }
        svg = plan.plot ? plotSvg(plan, report) : "";
    }
    env.out.flush();
    if (plan.plot) {
        finishOutput(plot, *plan.plot, svg);
    }
    if (!env.out) {
        throw RunError("cannot write the results to standard output");
    }
    return 0;
}

}  // namespace
}  // namespace stats

int runStatsCommand(const std::vector<std::string>& args, const StatsEnvironment& env) {
    stats::Plan plan;
    try {
        plan = stats::planFrom(stats::readFlags(args));
        if (env.ranks &&
            (plan.command == stats::Command::cost || plan.command == stats::Command::merge)) {
            throw stats::UsageError("--cost and --merge run in one process: use percolation-stats");
        }
    } catch (const stats::UsageError& e) {
        env.err << env.program << ": " << e.what() << " (see --help)\n";
        return 2;
    }
    if (plan.command == stats::Command::help) {
        env.out << stats::usage;
        return env.out.flush() ? 0 : 1;
    }
    if (plan.command == stats::Command::version) {
        env.out << env.program << ' ' << PERCOLATION_VERSION << '\n';
        return env.out.flush() ? 0 : 1;
    }
    try {
        return stats::run(plan, env);
    } catch (const std::exception& e) {  // RunError, or what a shared run reports
        env.err << env.program << ": " << e.what() << '\n';
        return 1;
    }
}
