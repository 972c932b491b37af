#pragma once

#include <optional>
#include <string>
#include <vector>

// percolation-stats's flags as typed: each option's text if it was given, each switch as set.
// Nothing here is checked beyond what the parser itself refuses; the plan (Plan.h) does that.
namespace stats {

struct Flags {
    std::vector<std::string> operands;
    std::optional<std::string> seed;
    std::optional<std::string> threads;
    std::optional<std::string> points;
    std::optional<std::string> p;
    std::optional<std::string> plot;
    std::optional<std::string> maxN;
    std::optional<std::string> budget;
    std::optional<std::string> boundary;
    std::optional<std::string> lattice;
    std::optional<std::string> model;
    std::optional<std::string> firstTrial;
    std::optional<std::string> save;
    std::optional<std::string> output;
    std::optional<std::string> checkpoint;
    std::optional<std::string> resume;
    std::optional<std::string> verify;
    std::optional<std::string> progress;
    std::optional<std::string> groups;
    std::optional<std::string> exponentNu;  // --exponent-nu
    std::optional<std::string> omega;
    std::optional<std::string> shape;
    std::optional<std::string> part;
    std::optional<std::string> timeLimit;
    std::optional<std::string> targetError;
    std::optional<std::string> tauRange;
    // The environment's SLURM_ARRAY_TASK_ID, _MIN and _STEP, for --part M.
    std::optional<std::string> arrayTask;
    std::optional<std::string> arrayTaskMin;
    std::optional<std::string> arrayTaskStep;
    bool curve = false;
    bool json = false;
    bool jsonl = false;
    bool counts = false;
    bool cost = false;
    bool merge = false;
    bool allowGaps = false;
    bool observables = false;
    bool estimatePc = false;
    bool fitCorrection = false;
    bool clusterSizes = false;
    bool exact = false;
    bool directions = false;
    bool planOnly = false;  // --plan
    bool help = false;
    bool version = false;
    // The options and switches given, by their long names, in the order of --help: what a
    // mode's list of the flags it takes is checked against.
    std::vector<std::string> given;
};

// The usage text --help prints.
extern const char* const usage;
// The same under MPI, for `program` started by mpirun: its own usage lines (--cost and --merge
// stay with one process) and how the ranks share the run, then the options.
std::string usageUnderMpi(const std::string& program);

// Parses `args` (the program name left out), with the job array's task from the environment;
// throws UsageError (Plan.h) naming what the parser refused.
Flags readFlags(const std::vector<std::string>& args);

// Whether two command lines ask for one run: the same in all but how it is run (--threads,
// --checkpoint, --time-limit and --progress), which a checkpoint lets change.
bool sameRun(const Flags& a, const Flags& b);

}  // namespace stats
