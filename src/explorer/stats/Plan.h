#pragma once

#include "analysis/Exponents.h"
#include "analysis/FitExponents.h"
#include "arguments/Limits.h"
#include "base/Errors.h"
#include "engine/Study.h"
#include "report/RunDescription.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// What percolation-stats is to compute, validated: a plain value that tests can build directly.
// planFrom turns the flags as typed (Flags.h) into one, or refuses them; the command then
// resolves a resume or merge into it once, before anything runs, and the later stages (threads
// and memory, the trials, the figures) read it and never change it. The writers read only its
// description (report/RunDescription.h).
namespace stats {

struct Flags;

// The bounds the command line accepts are the explorer's one table, arguments/Limits.h, which
// the Python module reads too.

enum class Command { threshold, cost, merge, resume, help, version };

// The command's plan: what to compute (its description, which the writers read) and how to run
// it, print it and keep it.
struct Plan : RunDescription {
    std::optional<int> threads;  // as asked
    Command command = Command::threshold;
    bool estimatePc = false;
    bool fitCorrection = false;   // with --estimate-pc
    int groups = 100;             // with --estimate-pc: jackknife groups
    std::optional<double> nu;     // with --estimate-pc: --exponent-nu, else the dimension's
    std::optional<double> omega;  // with --estimate-pc: --omega, else the dimension's
    bool groupsAsked = false;     // --groups given (a merge otherwise takes its files')
    // What to print and write.
    bool json = false;
    bool jsonl = false;      // one JSON object a size, as each finishes
    bool allowGaps = false;  // with --merge
    // The command run again over its own finished --save file: printed as that run was, not
    // as a merge (no ranges), so a requeued job's output is the run's.
    bool ownFinishedRun = false;
    double progressSeconds = 30;  // off a terminal; 0: none
    std::optional<std::string> plot;
    std::optional<std::string> save;
    std::optional<std::string> output;        // the summary, instead of standard output
    std::vector<std::string> files;           // with --merge
    std::int64_t verify = 0;                  // with --merge: trials to run again
    std::optional<double> checkpointSeconds;  // with --save; 60 unless given
    std::optional<double> timeLimitSeconds;   // with --save: stop with a checkpoint before it
    bool planOnly = false;                    // --plan: a pilot, and what the run would take
    std::optional<double> targetError;        // with --plan and --estimate-pc
    TauWindow tauWindow;                      // with --cluster-sizes: --tau-range
    std::optional<std::string> resumeFile;    // with --resume
    std::vector<std::string> args;            // the command line, kept in checkpoints to resume
};

// The exponents of the plan's estimate: the lattice's dimension's, with --exponent-nu and
// --omega in their place where given.
FitExponents fitExponents(const Plan& plan);

// The plan of the flags, or a UsageError naming what is wrong.
Plan planFrom(const Flags& flags);

// Throws UsageError unless --estimate-pc can go with the plan's boundary, sizes and trials (the
// torus, two or more sizes, three with --fit-correction, and two trials a size for the
// jackknife); a merge checks its files' so.
void checkEstimate(const Plan& plan);

// Throws UsageError unless --exact can go with the plan's boundary and sizes (a merge checks
// the sizes of its files so).
void checkExact(const Plan& plan);

// The plan of a run being resumed: that of its command line as kept in the checkpoint, with
// the resuming command's --threads and --checkpoint if given, and the checkpoint for --save.
// Throws RunError (the file's fault) if the kept command line is not a valid plan.
Plan resumedPlan(const Plan& resuming, const std::vector<std::string>& keptArgs);

}  // namespace stats
