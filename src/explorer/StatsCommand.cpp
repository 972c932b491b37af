#include "explorer/StatsCommand.h"

#include "cli/CommandLine.h"
#include "explorer/CostGrowth.h"
#include "explorer/SvgPlot.h"
#include "explorer/stats/Figures.h"
#include "explorer/stats/Flags.h"
#include "explorer/stats/OutputFile.h"
#include "explorer/stats/Plan.h"
#include "explorer/stats/Progress.h"
#include "explorer/stats/SavedRun.h"
#include "explorer/stats/Writers.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <new>
#include <ostream>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace stats {
namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Writes each file the run produced; a failure is reported on its own line and the others are
// still written. Returns whether all were.
bool writeFiles(const std::vector<std::pair<std::string, std::string>>& files,
                const StatsEnvironment& env) {
    bool written = true;
    for (const auto& [file, text] : files) {
        try {
            replaceFile(file, text);
        } catch (const RunError& e) {
            env.err << env.program << ": " << e.what() << '\n';
            written = false;
        }
    }
    return written;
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
        plan.output.reset();
    }
    // A name that cannot be written fails before the trials rather than after them.
    for (const auto* file : {&plan.output, &plan.save, &plan.plot}) {
        if (*file) {
            checkWritable(**file);
        }
    }

    std::ostringstream summary;
    std::vector<std::pair<std::string, std::string>> files;  // written after the summary
    if (plan.command == Command::cost) {
        const CostReport report = runCost(plan, threads, progress);
        if (plan.json) {
            writeCostJson(summary, plan, report);
        } else {
            writeCostText(summary, plan, report);
        }
        if (plan.plot) {
            files.emplace_back(*plan.plot, costGrowthSvg(report.series, plan.trials));
        }
    } else {
        Report report;
        report.ranks = env.ranks;
        for (std::size_t i = 0; i < plan.sizes.size(); ++i) {
            report.sizes.push_back(figuresOf(plan, source->size(plan, i)));
        }
        if (plan.save) {
            const std::vector<SizeTrials> trials(report.sizes.begin(), report.sizes.end());
            files.emplace_back(*plan.save, savedRunText(plan, trials));
        }
        report.estimate = estimateOf(plan, report.sizes);
        report.seconds = secondsSince(start);
        if (plan.json) {
            writeJson(summary, plan, report);
        } else {
            writeText(summary, plan, report);
        }
        if (plan.plot) {
            files.emplace_back(*plan.plot, plotSvg(plan, report));
        }
    }
    bool written = true;
    if (plan.output) {
        written = writeFiles({{*plan.output, summary.str()}}, env);
    }
    if (!plan.output || !written) {  // the summary is never lost
        env.out << summary.str();
    }
    env.out.flush();
    written = writeFiles(files, env) && written;
    if (!env.out) {
        throw RunError("cannot write the results to standard output");
    }
    return written ? 0 : 1;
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
