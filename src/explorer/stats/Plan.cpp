#include "explorer/stats/Plan.h"

#include "analysis/ThresholdStatistics.h"
#include "arguments/Limits.h"
#include "cli/CommandLine.h"
#include "core/Percolation.h"
#include "engine/CostGrowth.h"
#include "explorer/stats/Flags.h"
#include "writers/OutputFile.h"

#include <algorithm>
#include <charconv>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <locale>
#include <sstream>
#include <system_error>
#include <tuple>
#include <utility>

namespace stats {

namespace {

// The value of an argument by the table's range, or its refusal in the table's words.
template <typename Int>
Int whole(const limits::Whole<Int>& range, const std::string& text, const std::string& what) {
    if (const auto value = range.read(text)) {
        return *value;
    }
    throw UsageError(limits::refusal(what, range.accepted(), shownArgument(text)));
}

double seconds(const std::string& text, const std::string& what) {
    double value = 0;
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    if (text.empty() || !(in >> value) || !in.eof() || !(value > 0) ||
        value > limits::maxBudgetSeconds) {
        static_assert(limits::maxBudgetSeconds == 1e9, "the line below says the bound");
        // --progress alone takes 0 (no progress lines), read before this.
        const std::string zero = what == "--progress" ? "0 (none) or " : "";
        throw UsageError(what + " must be " + zero +
                         "a number of seconds above 0 and at most 1e9, not " + shownArgument(text));
    }
    return value;
}

std::int64_t trialCount(const std::string& text) {
    return whole(limits::trials, text, "TRIALS");
}

// The first flag given that a mode does not take. Each mode lists what it takes, so that a flag
// it has no use for is refused rather than ignored, a flag added later included.
std::optional<std::string> untaken(const Flags& flags, std::initializer_list<const char*> takes) {
    for (const std::string& name : flags.given) {
        if (std::none_of(takes.begin(), takes.end(),
                         [&](const char* taken) { return name == taken; })) {
            return name;
        }
    }
    return std::nullopt;
}

// N, or sides separated by commas, each alone or (all of them) with its trials as N:TRIALS.
std::vector<int> sizeList(const std::string& text, std::vector<std::int64_t>* trials = nullptr) {
    std::vector<int> sizes;
    std::size_t start = 0;
    const bool perSize = text.find(':') != std::string::npos;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        const std::string item = text.substr(start, comma - start);
        const std::size_t colon = item.find(':');
        if (perSize && colon == std::string::npos) {
            throw UsageError(
                "N:TRIALS lists give every size its trials, as in 32:4000,64:1000, "
                "not " +
                shownArgument(item));
        }
        sizes.push_back(whole(limits::side, item.substr(0, colon), "N"));
        if (perSize && trials != nullptr) {
            trials->push_back(trialCount(item.substr(colon + 1)));
        }
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    if (sizes.size() > limits::maxSizes) {
        throw UsageError("N may list at most " + std::to_string(limits::maxSizes) + " sizes, not " +
                         std::to_string(sizes.size()));
    }
    if (const auto repeated = limits::repeatedSize(sizes)) {
        throw UsageError(limits::repeatedSizeRefusal("N", sizes, *repeated));
    }
    return sizes;
}

// The options --merge takes from its files.
void refuseForMerge(const Flags& flags) {
    const std::pair<const std::optional<std::string>*, const char*> fromFiles[] = {
        {&flags.seed, "--seed"},
        {&flags.boundary, "--boundary"},
        {&flags.firstTrial, "--first-trial"},
        {&flags.maxN, "--max-n"},
        {&flags.budget, "--budget"},
        {&flags.lattice, "--lattice"},
        {&flags.model, "--model"},
        {&flags.part, "--part"},
        {&flags.targetError, "--target-error"}};
    for (const auto& [given, name] : fromFiles) {
        if (*given) {
            throw UsageError(
                std::string("--merge takes the run's settings from its files, so not ") + name);
        }
    }
    if (flags.cost || flags.observables) {
        throw UsageError("--merge does not go with --cost or --observables");
    }
    if (flags.timeLimit || flags.planOnly) {
        throw UsageError(std::string("--merge runs no trials, so not ") +
                         (flags.timeLimit ? "--time-limit" : "--plan"));
    }
    if (flags.threads && !flags.verify) {
        throw UsageError("--merge runs no trials, so --threads goes with it only with --verify");
    }
    if (flags.counts) {
        throw UsageError(
            "--merge does not go with --counts: the files hold each group of trials' "
            "histograms, not each trial's counts");
    }
    if (flags.shape || flags.directions) {
        throw UsageError(std::string("--merge takes the run's settings from its files, so not ") +
                         (flags.shape ? "--shape" : "--directions"));
    }
    if (flags.clusterSizes) {
        throw UsageError("--merge does not go with --cluster-sizes: its snapshots are not saved");
    }
    if (const auto name =
            untaken(flags, {"--merge",      "--allow-gaps",  "--verify",      "--threads",
                            "--curve",      "--points",      "--p",           "--json",
                            "--jsonl",      "--plot",        "--output",      "--save",
                            "--checkpoint", "--progress",    "--estimate-pc", "--fit-correction",
                            "--groups",     "--exponent-nu", "--omega",       "--exact"})) {
        throw UsageError("--merge does not go with " + *name);
    }
    if (flags.operands.empty()) {
        throw UsageError("--merge needs the files to merge");
    }
}

void costPart(const Flags& flags, Plan& plan) {
    if (flags.jsonl) {
        throw UsageError("--jsonl does not go with --cost: use --json");
    }
    if (flags.clusterSizes) {
        throw UsageError("--cluster-sizes does not go with --cost");
    }
    if (flags.curve || flags.points || flags.counts || flags.boundary || flags.observables ||
        flags.estimatePc || flags.exact) {
        throw UsageError(
            "--curve, --points, --counts, --boundary, --observables, --estimate-pc and --exact "
            "do not go with --cost");
    }
    if (flags.lattice || flags.model) {
        throw UsageError(
            "--lattice and --model do not go with --cost: it times the square grid's sites");
    }
    if (flags.shape || flags.directions) {
        throw UsageError("--shape and --directions do not go with --cost");
    }
    if (flags.part || flags.planOnly || flags.targetError) {
        throw UsageError("--part, --plan and --target-error do not go with --cost");
    }
    if (const auto name = untaken(flags, {"--cost", "--max-n", "--budget", "--seed", "--threads",
                                          "--json", "--plot", "--output", "--progress"})) {
        throw UsageError(*name + " does not go with --cost");
    }
    if (flags.maxN) {
        plan.maxN = whole(limits::costMaxSide, *flags.maxN, "--max-n");
    }
    if (flags.budget) {
        plan.budget = seconds(*flags.budget, "--budget");
    }
    plan.trials = trialCount(flags.operands[0]);
    plan.n = costSizes(plan.maxN).back();
}

}  // namespace

void checkEstimate(const Plan& plan) {
    if (plan.boundary != Boundary::periodic) {
        throw UsageError("--estimate-pc needs --boundary periodic");
    }
    std::vector<int> distinct = plan.sizes;
    std::sort(distinct.begin(), distinct.end());
    const auto different = std::unique(distinct.begin(), distinct.end()) - distinct.begin();
    if (different < 2) {
        throw UsageError("--estimate-pc needs two or more different sizes, as in 32,64,128");
    }
    if (plan.fitCorrection && different < 3) {
        throw UsageError(
            "--fit-correction needs three or more different sizes: it fits three parameters");
    }
    if (const auto refused =
            plan.fitCorrection ? limits::fitCorrectionRefusal(plan.lattice) : std::nullopt) {
        throw UsageError(*refused);
    }
    const int fewest = limits::jackknifeGroups.low;
    for (std::size_t i = 0; i < plan.sizes.size(); ++i) {
        if (trialsOf(plan, i) < fewest) {
            throw UsageError("--estimate-pc needs " + std::to_string(fewest) +
                             " or more trials of each size, for its jackknife over groups of "
                             "them, not " +
                             std::to_string(trialsOf(plan, i)) +
                             " of N = " + std::to_string(plan.sizes[i]));
        }
    }
}

void checkExact(const Plan& plan) {
    if (const auto refused = limits::exactLatticeRefusal(plan.lattice, plan.model, plan.boundary)) {
        throw UsageError("with --exact, " + *refused);
    }
    const bool periodic = plan.boundary == Boundary::periodic;
    const bool squareSites = plan.lattice == LatticeKind::square && plan.model == Model::site;
    const int largest = limits::statsExactSide(plan.lattice, plan.model, plan.boundary);
    for (const int n : plan.sizes) {
        if (n > largest) {
            throw UsageError("--exact takes sizes up to " + std::to_string(largest) +
                             (periodic ? " on the torus" : "") +
                             (squareSites ? std::string()
                                          : std::string(" on the ") + latticeName(plan.lattice) +
                                                " lattice (" + modelName(plan.model) + ")") +
                             ", not " + std::to_string(n) + " (percolation-exact goes further)");
        }
    }
}

namespace {

// --shape and --directions: square sites on open boundaries, and nothing that needs a square
// grid or the torus. The plan's lattice, model and boundary are read before.
void rectanglePart(const Flags& flags, Plan& plan) {
    const char* const name = flags.shape ? "--shape" : "--directions";
    const auto refuse = [&](const std::string& other, const std::string& why) {
        throw UsageError(std::string(name) + " does not go with " + other + ": " + why);
    };
    if (plan.boundary == Boundary::periodic) {
        refuse("--boundary periodic", "it is for open boundaries");
    }
    if (const auto refused = limits::rectangleLatticeRefusal(
            plan.lattice, plan.model, std::string("with ") + name + ", --lattice and --model")) {
        throw UsageError(*refused);
    }
    if (plan.estimatePc) {
        refuse("--estimate-pc", "that needs the torus");
    }
    if (plan.exact) {
        refuse("--exact", "percolation-exact counts the N x N grid top to bottom only");
    }
    if (plan.clusterSizes) {
        refuse("--cluster-sizes", "its snapshots are of square grids");
    }
    plan.directions = flags.directions;
    if (flags.shape) {
        const auto shape = limits::checkShape(*flags.shape);
        if (!shape ||
            !limits::shapeHoldsOn(plan.lattice, plan.model, shape->width, shape->height)) {
            const bool squareSites =
                plan.lattice == LatticeKind::square && plan.model == Model::site;
            throw UsageError(limits::refusal(
                squareSites ? std::string("--shape")
                            : std::string("--shape on the ") + latticeName(plan.lattice) +
                                  " lattice (" + modelName(plan.model) + ")",
                limits::acceptedShapeOn(plan.lattice, plan.model), shownArgument(*flags.shape)));
        }
        plan.width = shape->width;
        plan.n = shape->height;
    }
}

void thresholdPart(const Flags& flags, Plan& plan) {
    if (flags.maxN || flags.budget) {
        throw UsageError("--max-n and --budget go with --cost only");
    }
    if (flags.boundary) {
        const auto boundary = limits::checkBoundary(*flags.boundary);
        if (!boundary) {
            throw UsageError(limits::refusal("--boundary", limits::acceptedBoundary,
                                             shownArgument(*flags.boundary)));
        }
        plan.boundary = *boundary;
    }
    if (flags.lattice) {
        const auto lattice = limits::checkLattice(*flags.lattice);
        if (!lattice) {
            throw UsageError(limits::refusal("--lattice", limits::acceptedLattice,
                                             shownArgument(*flags.lattice)));
        }
        plan.lattice = *lattice;
    }
    if (flags.model) {
        const auto model = limits::checkModel(*flags.model);
        if (!model) {
            throw UsageError(
                limits::refusal("--model", limits::acceptedModel, shownArgument(*flags.model)));
        }
        plan.model = *model;
    }
    if (flags.clusterSizes) {
        if (const auto refused = limits::clusterLatticeRefusal(plan.lattice, plan.model)) {
            throw UsageError("with --cluster-sizes, " + *refused);
        }
    }
    if (flags.shape || flags.directions) {
        rectanglePart(flags, plan);
    }
    if (flags.shape) {
        plan.sizes = {plan.n};
    } else {
        plan.sizes = sizeList(flags.operands[0], &plan.sizeTrials);
    }
    for (const int n : plan.sizes) {
        if (const auto refused =
                limits::latticeSideRefusal(plan.lattice, plan.model, plan.boundary, n)) {
            throw UsageError(*refused);
        }
    }
    plan.n = *std::max_element(plan.sizes.begin(), plan.sizes.end());
    if (plan.sizeTrials.empty()) {
        plan.trials = trialCount(flags.operands[flags.shape ? 0 : 1]);
        plan.sizeTrials.assign(plan.sizes.size(), plan.trials);
    } else {
        plan.trials = *std::max_element(plan.sizeTrials.begin(), plan.sizeTrials.end());
    }
    if (plan.exact) {
        checkExact(plan);
    }
    if (plan.estimatePc) {
        checkEstimate(plan);
    }
}

// --part K/M: the trials of part K, the groups those of the whole run.
void partOfRun(const Flags& flags, Plan& plan) {
    const auto part =
        limits::checkPart(*flags.part, flags.arrayTask, flags.arrayTaskMin, flags.arrayTaskStep);
    if (!part) {
        const bool alone = flags.part->find('/') == std::string::npos;
        std::string found = shownArgument(*flags.part);
        if (alone && !flags.arrayTask) {
            found += " outside a Slurm job array (no SLURM_ARRAY_TASK_ID)";
        } else if (alone) {
            found += " in task " + shownArgument(*flags.arrayTask) + " of the array";
        }
        throw UsageError(limits::refusal("--part", limits::acceptedPart, found));
    }
    if (std::any_of(plan.sizeTrials.begin(), plan.sizeTrials.end(),
                    [&](std::int64_t t) { return t != plan.trials; })) {
        throw UsageError("--part splits one count of trials a size, not N:TRIALS lists");
    }
    if (plan.trials < part->m) {
        throw UsageError("--part " + shownArgument(*flags.part) + " needs " +
                         std::to_string(part->m) + " or more trials, one at least a part");
    }
    const std::int64_t total = plan.trials;
    const std::int64_t from = (part->k - 1) * total / part->m;
    const std::int64_t to = part->k * total / part->m;
    plan.part = part->k;
    plan.parts = part->m;
    plan.planFirst = plan.firstTrial;
    plan.planTrials = total;
    plan.firstTrial += static_cast<std::uint64_t>(from);
    plan.trials = to - from;
    plan.sizeTrials.assign(plan.sizes.size(), plan.trials);
    if (plan.estimatePc) {
        checkEstimate(plan);
    }
}

void resumePart(const Flags& flags, Plan& plan) {
    if (!flags.operands.empty() ||
        untaken(flags, {"--resume", "--threads", "--checkpoint", "--time-limit", "--progress"})) {
        throw UsageError(
            "--resume takes the run's settings from its file: only --threads, --checkpoint and "
            "--time-limit may go with it");
    }
    if (flags.resume->empty()) {
        throw UsageError("--resume needs a file name");
    }
    plan.command = Command::resume;
    plan.resumeFile = flags.resume;
}

// Two of the files a run writes named alike would leave only the last written: a run's saved
// trials lost under its summary, say.
void refuseOneFileTwice(const Plan& plan) {
    const std::string refusal = oneFileTwice({{"--save", plan.save.value_or("")},
                                              {"--output", plan.output.value_or("")},
                                              {"--plot", plan.plot.value_or("")}});
    if (!refusal.empty()) {
        throw UsageError(refusal);
    }
}

Plan planOf(const Flags& flags) {
    Plan plan;
    if (flags.help || flags.version) {
        plan.command = flags.help ? Command::help : Command::version;
        return plan;
    }
    plan.curve = flags.curve;
    plan.json = flags.json;
    plan.jsonl = flags.jsonl;
    if (plan.json && plan.jsonl) {
        throw UsageError("--json and --jsonl do not go together");
    }
    if (flags.progress) {
        plan.progressSeconds =
            flags.progress == std::string("0") ? 0 : seconds(*flags.progress, "--progress");
    }
    plan.counts = flags.counts;
    plan.observables = flags.observables;
    plan.estimatePc = flags.estimatePc;
    plan.fitCorrection = flags.fitCorrection;
    plan.clusterSizes = flags.clusterSizes;
    if (flags.tauRange) {
        if (!flags.clusterSizes) {
            throw UsageError("--tau-range goes with --cluster-sizes");
        }
        const auto range = limits::checkTauRange(*flags.tauRange);
        if (!range) {
            throw UsageError(limits::refusal("--tau-range", limits::acceptedTauRange,
                                             shownArgument(*flags.tauRange)));
        }
        plan.tauWindow = {range->from, range->to};
    }
    if ((flags.fitCorrection || flags.groups || flags.exponentNu || flags.omega) &&
        !flags.estimatePc) {
        throw UsageError(
            "--fit-correction, --groups, --exponent-nu and --omega go with --estimate-pc");
    }
    for (const auto& [text, name, into] : {std::tuple{&flags.exponentNu, "--exponent-nu", &plan.nu},
                                           std::tuple{&flags.omega, "--omega", &plan.omega}}) {
        if (*text) {
            *into = limits::checkFitExponent(**text);
            if (!*into) {
                throw UsageError(
                    limits::refusal(name, limits::acceptedFitExponent, shownArgument(**text)));
            }
        }
    }
    if (flags.groups) {
        plan.groups = whole(limits::jackknifeGroups, *flags.groups, "--groups");
        plan.groupsAsked = true;
    }
    plan.exact = flags.exact;
    if (flags.seed) {
        plan.seed = whole(limits::seed, *flags.seed, "--seed");
    }
    if (flags.threads) {
        plan.threads = whole(limits::threads, *flags.threads, "--threads");
    }
    if (flags.checkpoint) {
        if (!flags.save && !flags.resume) {
            throw UsageError("--checkpoint goes with --save or --resume");
        }
        plan.checkpointSeconds = seconds(*flags.checkpoint, "--checkpoint");
    }
    if (flags.timeLimit && !flags.merge) {
        if (!flags.save && !flags.resume) {
            throw UsageError(
                "--time-limit goes with --save or --resume: a run stopped at it "
                "keeps its trials there");
        }
        const auto limit = limits::checkDuration(*flags.timeLimit);
        if (!limit) {
            throw UsageError(limits::refusal("--time-limit", limits::acceptedDuration,
                                             shownArgument(*flags.timeLimit)));
        }
        plan.timeLimitSeconds = *limit;
    }
    if (flags.resume) {
        resumePart(flags, plan);
        return plan;
    }
    if (flags.points) {
        plan.points = whole(limits::points, *flags.points, "--points");
        plan.curve = true;
    }
    if (flags.p) {
        if (flags.points) {
            throw UsageError("--p and --points do not go together: --p gives the p themselves");
        }
        if (flags.cost) {
            throw UsageError("--p does not go with --cost");
        }
        const auto ps = limits::checkPList(*flags.p);
        if (!ps) {
            throw UsageError(limits::refusal("--p", limits::acceptedP, shownArgument(*flags.p)));
        }
        plan.pAsked = *ps;
        plan.curve = true;
    }
    if (flags.plot) {
        if (flags.plot->empty()) {
            throw UsageError("--plot needs a file name");
        }
        plan.plot = flags.plot;
        plan.curve = !flags.cost;
    }
    if (flags.output) {
        if (flags.output->empty()) {
            throw UsageError("--output needs a file name");
        }
        plan.output = flags.output;
    }
    if (plan.counts && !plan.json && !plan.jsonl) {
        throw UsageError("--counts needs --json or --jsonl");
    }

    if (flags.merge) {
        refuseForMerge(flags);
        plan.command = Command::merge;
        plan.files = flags.operands;
        plan.allowGaps = flags.allowGaps;
        if (flags.verify) {
            plan.verify = whole(limits::trials, *flags.verify, "--verify");
        }
        if (flags.save) {
            if (flags.save->empty()) {
                throw UsageError("--save needs a file name");
            }
            plan.save = flags.save;
        }
        return plan;
    }
    if (flags.allowGaps || flags.verify) {
        throw UsageError("--allow-gaps and --verify go with --merge only");
    }
    if (flags.firstTrial) {
        plan.firstTrial = whole(limits::firstTrial, *flags.firstTrial, "--first-trial");
    }
    if (flags.save) {
        if (flags.save->empty()) {
            throw UsageError("--save needs a file name");
        }
        if (flags.cost || flags.observables) {
            throw UsageError("--save does not go with --cost or --observables");
        }
        plan.save = flags.save;
    }
    const std::vector<std::string>& operands = flags.operands;
    // N:TRIALS lists carry their trials; otherwise TRIALS follows N.
    const bool perSize = !flags.cost && !flags.shape && !operands.empty() &&
                         operands[0].find(':') != std::string::npos;
    const std::size_t wanted = flags.cost || flags.shape || perSize ? 1 : 2;
    if (perSize && operands.size() > 1) {
        throw UsageError("N:TRIALS lists give each size its trials, so no TRIALS after them, not " +
                         shownArgument(operands[1]));
    }
    if (operands.size() < wanted) {
        throw UsageError(flags.cost || flags.shape ? "missing TRIALS"
                         : operands.empty()        ? "missing N and TRIALS"
                                                   : "missing TRIALS");
    }
    if (operands.size() > wanted) {
        throw UsageError("unexpected argument " + shownArgument(operands[wanted]) +
                         (flags.shape ? " (--shape takes the place of N)" : ""));
    }
    if (flags.cost) {
        plan.command = Command::cost;
        costPart(flags, plan);
    } else {
        plan.command = Command::threshold;
        thresholdPart(flags, plan);
        if (flags.part) {
            partOfRun(flags, plan);
        }
        plan.planOnly = flags.planOnly;
        if (flags.targetError) {
            if (!plan.estimatePc) {
                throw UsageError("--target-error goes with --estimate-pc");
            }
            if (flags.part && !flags.planOnly) {
                // Each part's pilot would allot its own trials.
                throw UsageError(
                    "--target-error allots the trials of the whole run, not of a --part: "
                    "--plan with both prints the whole run's trials a size");
            }
            const auto target = limits::checkTargetError(*flags.targetError);
            if (!target) {
                throw UsageError(limits::refusal("--target-error", limits::acceptedTargetError,
                                                 shownArgument(*flags.targetError)));
            }
            plan.targetError = *target;
        }
    }
    return plan;
}

}  // namespace

Plan planFrom(const Flags& flags) {
    Plan plan = planOf(flags);
    refuseOneFileTwice(plan);
    return plan;
}

Plan resumedPlan(const Plan& resuming, const std::vector<std::string>& keptArgs) {
    Plan plan;
    try {
        plan = planFrom(readFlags(keptArgs));
    } catch (const UsageError& e) {
        throw RunError(shownArgument(*resuming.resumeFile) +
                       " is damaged: its command line is refused: " + e.what());
    }
    if (plan.command != Command::threshold || !plan.save) {
        throw RunError(shownArgument(*resuming.resumeFile) +
                       " is damaged: its command line is not one of a run with --save");
    }
    if (resuming.threads) {
        plan.threads = resuming.threads;
    }
    if (resuming.checkpointSeconds) {
        plan.checkpointSeconds = resuming.checkpointSeconds;
    }
    if (resuming.timeLimitSeconds) {
        plan.timeLimitSeconds = resuming.timeLimitSeconds;
    }
    plan.save = resuming.resumeFile;
    plan.args = keptArgs;
    plan.madeBy = resuming.madeBy;
    return plan;
}

}  // namespace stats

namespace stats {

FitExponents fitExponents(const Plan& plan) {
    FitExponents e = defaultExponents(plan.lattice);
    if (plan.nu) {
        e.inverseNu = 1 / *plan.nu;
    }
    if (plan.omega) {
        e.omega = *plan.omega;
    }
    return e;
}

}  // namespace stats
