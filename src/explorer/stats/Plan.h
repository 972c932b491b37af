#pragma once

#include "arguments/Limits.h"
#include "engine/Study.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// What percolation-stats is to compute, validated: a plain value that the later stages (threads
// and memory, the trials, the figures, the writers) read and never change, and that tests can
// build directly. planFrom turns the flags as typed (Flags.h) into one, or refuses them.
namespace stats {

struct Flags;

// Bad usage (exit 2): the message names the argument and what it accepts.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A failure while running (exit 1): memory, threads, files.
struct RunError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The bounds the command line accepts are the explorer's one table, arguments/Limits.h, which
// the Python module reads too.

constexpr std::uint64_t defaultSeed = limits::defaultSeed;

enum class Command { threshold, cost, merge, resume, help, version };

struct Plan {
    // What to compute.
    std::vector<int> sizes;                // as given; with --merge, from the files
    std::int64_t trials = 0;               // of every size; with trials per size, the most of any
    std::vector<std::int64_t> sizeTrials;  // with N:TRIALS lists (or a merge), each size's
    std::uint64_t seed = defaultSeed;
    std::uint64_t firstTrial = 0;
    std::optional<int> threads;  // as asked
    Command command = Command::threshold;
    Boundary boundary = Boundary::open;
    LatticeKind lattice = LatticeKind::square;
    Model model = Model::site;
    int n = 0;  // the largest grid: of sizes, or with --cost of the series
    int points = limits::defaultPoints;
    std::vector<double> pAsked;  // with --p: the p asked, in their order; else the points
    int maxN = 1024;             // with --cost
    double budget = 10;          // with --cost
    bool observables = false;
    bool estimatePc = false;
    bool fitCorrection = false;  // with --estimate-pc
    int groups = 100;            // with --estimate-pc: jackknife groups
    bool clusterSizes = false;   // snapshots at the p asked (or p_c)
    bool exact = false;  // the exact figures beside the trials' (N <= limits::maxExactOpen or
                         // limits::maxExactPeriodic)
    bool curve = false;
    // Square sites on open boundaries: with --shape the grid is `width` wide and its one size
    // (sizes) its height; 0 for N x N. With --directions each trial also records when a
    // cluster first joins left to right.
    int width = 0;
    bool directions = false;
    // What to print and write.
    bool json = false;
    bool jsonl = false;  // one JSON object a size, as each finishes
    bool counts = false;
    bool allowGaps = false;       // with --merge
    double progressSeconds = 30;  // off a terminal; 0: none
    std::optional<std::string> plot;
    std::optional<std::string> save;
    std::optional<std::string> output;        // the summary, instead of standard output
    std::vector<std::string> files;           // with --merge
    std::int64_t verify = 0;                  // with --merge: trials to run again
    std::optional<double> checkpointSeconds;  // with --save; 60 unless given
    std::optional<std::string> resumeFile;    // with --resume
    std::vector<std::string> args;            // the command line, kept in checkpoints to resume
};

// The trials of the size at `index`: its own with N:TRIALS lists, else `trials`.
std::int64_t trialsOf(const Plan& plan, std::size_t index);

// The width of the plan's grids of height n: --shape's, or n.
int widthOf(const Plan& plan, int n);
// "W x H", the plan's grid of height n as the messages name it.
std::string gridName(const Plan& plan, int n);
// Whether the plan runs on the rectangle's sweep: --shape or --directions.
bool onRectangle(const Plan& plan);

// The p of the curves and the observables: those of --p, or the grid of --points.
std::vector<double> curvePoints(const Plan& plan);

// The p of the cluster snapshots: those of --p, or p_c.
std::vector<double> snapshotPoints(const Plan& plan);
inline constexpr double snapshotThreshold = 0.592746;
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
