#include "explorer/StatsCommand.h"

#include "cli/CommandLine.h"
#include "engine/CostGrowth.h"
#include "explorer/stats/Figures.h"
#include "explorer/stats/Flags.h"
#include "explorer/stats/MergedTrials.h"
#include "explorer/stats/Pilot.h"
#include "explorer/stats/Plan.h"
#include "explorer/stats/Progress.h"
#include "explorer/stats/SavedRun.h"
#include "writers/OutputFile.h"
#include "writers/SvgPlot.h"
#include "writers/Writers.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <exception>
#include <memory>
#include <new>
#include <ostream>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <unistd.h>

namespace stats {
namespace {

// A job array's "--part M" kept as the part it is, so that its checkpoint resumes outside the
// array too.
std::vector<std::string> withResolvedPart(std::vector<std::string> args, int k, int m) {
    const std::string part = std::to_string(k) + "/" + std::to_string(m);
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--part" && i + 1 < args.size()) {
            args[i + 1] = part;
        } else if (args[i].rfind("--part=", 0) == 0) {
            args[i] = "--part=" + part;
        }
    }
    return args;
}

// Who makes this run's files, for them to say.
stats::RunDescription::Provenance provenance(const std::string& program,
                                             const std::vector<std::string>& args) {
    stats::RunDescription::Provenance made;
    made.program = program + " " + PERCOLATION_VERSION;
    made.commit = PERCOLATION_COMMIT;
    std::array<char, 256> host{};
    if (gethostname(host.data(), host.size() - 1) == 0) {
        made.host = host.data();
    }
    made.started = stats::utcNow();
    made.command = args;
    return made;
}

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
        report.series = runWithProgress(total, progress, [&](ProgressCounters* counters) {
            return runCostGrowth(settings, counters != nullptr ? &counters->trials : nullptr);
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

// A checkpoint's trials: the sizes finished and the one in progress, if it has any. Not
// copies: at 10^8 trials a size the histograms are a good part of the run's memory.
std::vector<const SizeTrials*> kept(const std::vector<SizeRun>& finished,
                                    const SizeTrials* partial) {
    std::vector<const SizeTrials*> trials;
    trials.reserve(finished.size() + 1);
    for (const SizeRun& run : finished) {
        trials.push_back(&run);
    }
    if (partial != nullptr && partial->counts.trials() > 0) {
        trials.push_back(partial);
    }
    return trials;
}

// Stopped by a signal, or before --time-limit (`timedOut`): the checkpoint written, one line
// saying what was kept and how to go on.
int stopped(const Plan& plan, const std::vector<SizeRun>& finished, const SizeTrials& partial,
            const StatsEnvironment& env, bool timedOut) {
    const int signal = env.interrupt != nullptr ? env.interrupt->signal.load() : SIGINT;
    if (timedOut) {
        env.err << env.program << ": stopped before the time limit (--time-limit)";
    } else {
        env.err << env.program << ": stopped by " << interruptName(signal);
    }
    const int status = timedOut ? timeLimitStatus : 128 + signal;
    if (!plan.save) {
        // Snapshots cannot be saved: pointing to --save would send the user to a refusal.
        env.err << " before the trials finished; nothing is kept"
                << (plan.clusterSizes ? "\n" : " (--save FILE keeps them)\n");
        return status;
    }
    const std::vector<const SizeTrials*> trials = kept(finished, &partial);
    std::int64_t count = 0;
    for (const SizeTrials* t : trials) {
        count += t->counts.trials();
    }
    std::int64_t total = 0;
    for (std::size_t i = 0; i < plan.sizes.size(); ++i) {
        total += trialsOf(plan, i);
    }
    try {
        replaceFile(*plan.save, savedRunText(plan, trials, false));
    } catch (const RunError& e) {
        env.err << "; " << e.what() << ", so the trials are lost\n";
        return status;
    }
    env.err << ": " << count << " of " << total << " trials kept in " << shownArgument(*plan.save)
            << "; continue with: " << env.program << " --resume " << shellArgument(*plan.save)
            << '\n';
    return status;
}

// The run fixed before anything runs: a resumed run's plan from its checkpoint, a merge's
// settings from its files, and only the files this process writes.
struct Prepared {
    Plan plan;
    std::vector<SizeTrials> resumed;     // a checkpoint's trials
    std::unique_ptr<SavedTrials> saved;  // a merge's files
    // Every process runs the same blocks, though only the one that writes files checkpoints.
    bool inBlocks = false;
};

std::string joined(const std::vector<std::string>& args) {
    std::string text;
    for (const std::string& arg : args) {
        text += (text.empty() ? "" : " ") + arg;
    }
    return text;
}

// Whether a saved command line asks for the run `args` does, but maybe on other threads, with
// other checkpoints or another time limit (a job requeued where the machine differs).
bool sameRunAs(const std::vector<std::string>& saved, const std::vector<std::string>& args) {
    if (saved == args) {
        return true;
    }
    try {
        return sameRun(readFlags(saved), readFlags(args));
    } catch (const UsageError&) {
        return false;  // a damaged file's line is no run's
    }
}

// A run whose --save names the checkpoint of a run not finished: a requeued job runs its
// command again, and goes on from the checkpoint; another command's checkpoint is not
// overwritten.
void continueCheckpoint(Plan& plan, const StatsEnvironment& env) {
    if (plan.command != Command::threshold || !plan.save) {
        return;
    }
    const std::optional<SavedHeader> header = savedHeader(*plan.save);
    if (!header) {
        return;
    }
    const std::string file = shownArgument(*plan.save);
    if (header->complete) {
        // A job requeued after its run was saved: its figures are the file's, read again
        // rather than hours of trials run again, and the file is left as it is.
        if (sameRunAs(header->args, plan.args) && !header->shuffledOrder() && !plan.args.empty()) {
            env.err << env.program << ": " << file
                    << " holds this command's finished run: its figures are read from it, "
                       "not run again\n";
            plan.command = Command::merge;
            plan.files = {*plan.save};
            plan.save.reset();
            plan.ownFinishedRun = true;
        }
        return;
    }
    if (header->shuffledOrder()) {
        throw RunError(file +
                       " is the checkpoint of an unfinished run of the shuffled opening "
                       "order (file version " +
                       std::to_string(header->version) +
                       "), which this program no longer draws: remove it, or save elsewhere");
    }
    if (!sameRunAs(header->args, plan.args)) {
        // Long command lines are cut where they are shown: say where they part.
        std::string where;
        const std::string was = joined(header->args);
        const std::string is = joined(plan.args);
        if (was.size() > 64 || is.size() > 64) {
            std::size_t k = 0;
            while (k < header->args.size() && k < plan.args.size() &&
                   header->args[k] == plan.args[k]) {
                ++k;
            }
            const auto at = [&](const std::vector<std::string>& args) {
                return k < args.size() ? shownArgument(args[k]) : std::string("nothing");
            };
            where = " (they part at argument " + std::to_string(k + 1) + ": " + at(header->args) +
                    " against " + at(plan.args) + ")";
        }
        throw RunError(file + " is the checkpoint of an unfinished run of " + shownArgument(was) +
                       ", not of " + shownArgument(is) + where + ": continue it with --resume " +
                       shellArgument(*plan.save) + ", or save elsewhere");
    }
    env.err << env.program << ": " << file
            << " is the checkpoint of this command, not finished: going on from it\n";
    plan.command = Command::resume;
    plan.resumeFile = plan.save;
}

// The trials a size --target-error allotted.
void allot(Plan& plan, const std::vector<std::int64_t>& trials) {
    plan.sizeTrials = trials;
    plan.trials = *std::max_element(trials.begin(), trials.end());
}

Prepared prepare(Plan plan, const StatsEnvironment& env) {
    Prepared prepared;
    continueCheckpoint(plan, env);
    const bool resuming = plan.command == Command::resume;
    if (resuming) {
        SavedRange checkpoint = readSavedRun(*plan.resumeFile);
        if (checkpoint.shuffledOrder()) {
            throw RunError(shuffledOrderRefusal(checkpoint) +
                           ": it cannot be resumed; run its trials again");
        }
        if (checkpoint.args.empty()) {
            // A merge saves none, as did the versions before checkpoints: both are complete.
            throw RunError(shownArgument(*plan.resumeFile) +
                           " keeps no command line to resume: it holds a merge's trials or an "
                           "earlier version's, complete; --merge reads it");
        }
        plan = resumedPlan(plan, checkpoint.args);
        if (plan.targetError) {
            // The trials the run's pilot allotted, not a new pilot's.
            for (std::size_t i = 0; i < checkpoint.sizeTrials.size(); ++i) {
                if (i >= plan.sizes.size() || checkpoint.sizeTrials[i] < 1 ||
                    checkpoint.sizeTrials[i] > trialsOf(plan, i)) {
                    throw RunError(shownArgument(*plan.resumeFile) +
                                   " is damaged: its trials are not those of its command line");
                }
            }
            allot(plan, checkpoint.sizeTrials);
        }
        if (checkpoint.sizes != plan.sizes || checkpoint.boundary != plan.boundary ||
            checkpoint.lattice != plan.lattice || checkpoint.model != plan.model ||
            checkpoint.width != plan.width || checkpoint.directions != plan.directions ||
            checkpoint.seed != plan.seed || checkpoint.first != plan.firstTrial ||
            checkpoint.sizeTrials != plan.sizeTrials) {
            throw RunError(shownArgument(*plan.save) +
                           " is damaged: its trials are not those of its command line");
        }
        prepared.resumed = std::move(checkpoint.runs);
    }
    if (plan.command == Command::merge) {
        auto saved = std::make_unique<SavedTrials>(plan.files, plan.allowGaps);
        saved->completePlan(plan);
        if (plan.verify > 0) {
            const Machine machine{env.hardwareThreads, env.availableMemory, env.threadOverhead};
            const std::string checked =
                saved->verify(plan.verify, chooseThreads(plan, plan.n, machine).threads);
            env.err << env.program << ": " << checked << '\n';
        }
        if (plan.save && saved->hasGaps()) {
            throw RunError(
                "a merge with trials missing cannot be saved: a saved file holds one "
                "range of trials");
        }
        plan.args.clear();  // a merge saved is complete, with no run to resume
        prepared.saved = std::move(saved);
    }
    if (plan.command == Command::threshold && plan.targetError && !plan.planOnly && !resuming) {
        const Machine machine{env.hardwareThreads, env.availableMemory, env.threadOverhead};
        const Allocation a = targetTrials(plan, chooseThreads(plan, plan.n, machine).threads);
        env.err << env.program << ": --target-error " << *plan.targetError
                << ": from a pilot, the trials a size " << a.describe(plan) << '\n';
        allot(plan, a.trials);
    }
    prepared.inBlocks = plan.save.has_value();
    if (!env.writesFiles) {
        plan.plot.reset();
        plan.save.reset();
        plan.output.reset();
    }
    prepared.plan = std::move(plan);
    return prepared;
}

int run(Plan asked, const StatsEnvironment& env) {
    const auto start = std::chrono::steady_clock::now();
    Prepared prepared = prepare(std::move(asked), env);
    const Plan& plan = prepared.plan;
    const Machine machine{env.hardwareThreads, env.availableMemory, env.threadOverhead};
    const ProgressDisplay progress{&env.err, env.errIsTerminal, plan.progressSeconds, env.program};
    Report report;  // with the threshold: the sizes finished so far
    std::unique_ptr<TrialSource> source;
    LocalTrials* local = nullptr;
    int threads = 1;
    if (prepared.saved) {
        source = std::move(prepared.saved);
    } else {
        const ThreadChoice choice = chooseThreads(plan, plan.n, machine);
        threads = choice.threads;
        if (choice.note) {
            env.err << env.program << ": " << *choice.note << '\n';
        }
        if (plan.planOnly) {
            env.out << planText(plan, machine, threads);
            return flushedOutput(env.out, env.err, env.program);
        }
        if (plan.command != Command::cost) {
            auto trials = std::make_unique<LocalTrials>(machine, threads, progress, env.study);
            trials->resumeFrom(std::move(prepared.resumed));
            if (env.agree) {
                trials->agreeWith(env.agree);
            }
            local = trials.get();
            source = std::move(trials);
        }
    }
    const bool inBlocks = prepared.inBlocks;
    // A name that cannot be written fails before the trials rather than after them.
    for (const auto* file : {&plan.output, &plan.save, &plan.plot}) {
        if (*file) {
            checkWritable(**file);
        }
    }

    if (local != nullptr && env.interrupt != nullptr) {
        local->stopWhen(&env.interrupt->requested);
        env.interrupt->watched = true;
    }
    auto lastCheckpoint = std::chrono::steady_clock::now();
    if (local != nullptr && plan.timeLimitSeconds) {
        local->stopBefore(start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                      std::chrono::duration<double>(*plan.timeLimitSeconds)));
    }
    if (local != nullptr && inBlocks) {
        const double interval = plan.checkpointSeconds.value_or(60);
        // Blocks short enough that a trial waits for its checkpoint about one interval at most.
        local->inBlocks(std::min(interval / 4, 1.0), [&, interval](const SizeTrials& partial) {
            if (!plan.save || secondsSince(lastCheckpoint) < interval * 3 / 4 ||
                partial.counts.trials() == trialsOf(plan, report.sizes.size())) {
                return;
            }
            try {
                replaceFile(*plan.save, savedRunText(plan, kept(report.sizes, &partial), false));
            } catch (const RunError& e) {
                env.err << env.program << ": checkpoint: " << e.what() << '\n';
            }
            lastCheckpoint = std::chrono::steady_clock::now();
        });
    }

    std::ostringstream summary;
    std::vector<std::pair<std::string, std::string>> files;  // written after the summary
    bool saved = true;                                       // --save's file, when written
    if (plan.command == Command::cost) {
        const CostReport cost = runCost(plan, threads, progress);
        if (plan.json) {
            writeCostJson(summary, plan, cost);
        } else {
            writeCostText(summary, plan, cost);
        }
        if (plan.plot) {
            files.emplace_back(*plan.plot, costGrowthSvg(cost.series, plan.trials));
        }
    } else {
        report.ranks = env.ranks;
        // Text and JSON Lines go out as each size finishes, unless to a file written at the end.
        const bool asTheyFinish = !plan.json;
        std::ostream& pieces = plan.output ? static_cast<std::ostream&>(summary) : env.out;
        // The figures' long parts (curves, snapshots, exact counts) stop at a signal as the trials
        // do; ranks sharing the trials stop together, before a block, instead.
        const std::atomic<bool>* const cancel =
            local != nullptr && env.interrupt != nullptr && !env.agree ? &env.interrupt->requested
                                                                       : nullptr;
        for (std::size_t i = 0; i < plan.sizes.size(); ++i) {
            try {
                report.sizes.push_back(figuresOf(plan, source->size(plan, i), cancel));
                if (plan.ownFinishedRun) {
                    report.sizes.back().ranges.clear();
                }
            } catch (const TrialsInterrupted& e) {
                return stopped(plan, report.sizes, e.partial, env,
                               local != nullptr && local->timedOut());
            }
            if (asTheyFinish) {
                if (plan.jsonl) {
                    writeSizeJsonLine(pieces, plan, report, i);
                } else {
                    writeSizeText(pieces, plan, report, i);
                }
                pieces.flush();
            }
        }
        if (local != nullptr && env.interrupt != nullptr) {
            env.interrupt->watched = false;  // the trials are done: a signal now just ends it
        }
        // The trials are written before the estimate is made: a signal from now on ends
        // the process at once, and the trials are kept.
        if (plan.save) {
            saved = writeFiles(
                {{*plan.save, savedRunText(plan, kept(report.sizes, nullptr), true)}}, env);
        }
        report.estimate = estimateOf(plan, report.sizes);
        report.fractalDimension = fractalDimensionOf(plan, report.sizes);
        report.seconds = secondsSince(start);
        if (plan.json) {
            writeJson(summary, plan, report);
        } else if (plan.jsonl) {
            writeEndJsonLine(pieces, report);
        } else {
            writeEndText(pieces, report);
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
    written = writeFiles(files, env) && written && saved;
    if (!env.out) {
        throw RunError("cannot write the results to standard output");
    }
    if (plan.targetError && report.estimate) {
        const double error = report.estimate->pc.error;
        env.err << env.program << ": --target-error " << *plan.targetError << ": p_c's error is "
                << error
                << (error <= *plan.targetError
                        ? ", reached\n"
                        : ", not reached: a run of more trials a size, in the same proportions, "
                          "reaches it\n");
    }
    return written ? 0 : 1;
}

}  // namespace
}  // namespace stats

int runStatsCommand(const std::vector<std::string>& args, const StatsEnvironment& env) {
    stats::Plan plan;
    try {
        plan = stats::planFrom(stats::readFlags(args));
        plan.args = args;
        if (plan.part > 0) {
            plan.args = stats::withResolvedPart(args, plan.part, plan.parts);
        }
        plan.madeBy = stats::provenance(env.program, args);
        if (env.ranks &&
            (plan.command == stats::Command::cost || plan.command == stats::Command::merge)) {
            throw stats::UsageError("--cost and --merge run in one process: use percolation-stats");
        }
        if (env.ranks && plan.targetError && !plan.planOnly) {
            // Each rank's pilot would allot trials of its own, and the ranks share out trials.
            throw stats::UsageError(
                "--target-error allots trials from a pilot, which the ranks would each run "
                "apart: run percolation-stats --plan --target-error and give its sizes as "
                "N:TRIALS");
        }
    } catch (const stats::UsageError& e) {
        env.err << env.program << ": " << e.what() << " (see --help)\n";
        return 2;
    }
    if (plan.command == stats::Command::help) {
        env.out << (env.ranks ? stats::usageUnderMpi(env.program) : std::string(stats::usage));
        return flushedOutput(env.out, env.err, env.program);
    }
    if (plan.command == stats::Command::version) {
        env.out << env.program << ' ' << PERCOLATION_VERSION << '\n';
        return flushedOutput(env.out, env.err, env.program);
    }
    try {
        return stats::run(plan, env);
    } catch (const std::exception& e) {  // RunError, or what a shared run reports
        env.err << env.program << ": " << e.what() << '\n';
        return 1;
    }
}
