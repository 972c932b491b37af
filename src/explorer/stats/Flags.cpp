#include "explorer/stats/Flags.h"

#include "cli/CommandLine.h"
#include "explorer/stats/Plan.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <deque>
#include <iterator>
#include <string>
#include <utility>

namespace stats {

const char* const usage =
    "Usage: percolation-stats [OPTIONS] N TRIALS\n"
    "  or:  percolation-stats [OPTIONS] N:TRIALS,N:TRIALS...\n"
    "  or:  percolation-stats --shape LxM [OPTIONS] TRIALS\n"
    "  or:  percolation-stats --cost [OPTIONS] TRIALS\n"
    "  or:  percolation-stats --merge [OPTIONS] FILE...\n"
    "Estimates the site percolation threshold of the N x N square grid from TRIALS Monte Carlo\n"
    "trials, each opening cells in a uniformly random order until the grid percolates (or\n"
    "with --lattice and --model the sites or bonds of another lattice).\n"
    "\n"
    "  N                 grid side, 1 to 46340, or several different sides separated by\n"
    "                    commas (64,128,256): each size gets its own summary and curves; or each\n"
    "                    with its own trials, 32:400000,64:100000, and no TRIALS after them\n"
    "  TRIALS            number of trials, 1 to 100000000\n"
    "  --seed S          seed of the random orders, 0 to 2^64-1 (default 592746); the same\n"
    "                    N, TRIALS and seed give the same results on any number of threads\n"
    "  --threads K       worker threads (default: the CPUs the job may use: affinity, cgroup,\n"
    "                    SLURM_CPUS_PER_TASK, OMP_NUM_THREADS; fewer if memory holds fewer)\n"
    "  --curve           also estimate the spanning probability R(p) from 0 to 1\n"
    "  --points M        points of the curve, 2 to 1000000 (default 101; implies --curve)\n"
    "  --p LIST          the curve and the observables at exactly these p instead of the\n"
    "                    points: p values from 0 to 1 separated by commas (0.59,0.5927),\n"
    "                    or FROM:TO:STEP (0.58:0.6:0.001); implies --curve\n"
    "  --plot FILE.svg   write the curve (or with --cost the cost growth) as an SVG plot\n"
    "  --json            print one JSON object instead of the text summary\n"
    "  --jsonl           JSON Lines: one object a size, printed as the size finishes (then\n"
    "                    one with the estimate, with --estimate-pc)\n"
    "  --progress S      off a terminal, a progress line on standard error every S seconds\n"
    "                    (default 30; 0 for none)\n"
    "  --counts          with --json, add each trial's open cells at percolation\n"
    "  --boundary B      open (default) or periodic: on the N x N torus a trial records when\n"
    "                    a cluster first wraps around it, horizontally and vertically; the\n"
    "                    summary is of the first wrap either way, and the curve gives R_h,\n"
    "                    R_v, R_e (either) and R_b (both)\n"
    "  --lattice L       square (default), triangular (the square's bonds and (r,c)-(r+1,c+1)),\n"
    "                    honeycomb (the brick wall: the square's bonds less (r,c)-(r+1,c) for\n"
    "                    r+c odd; even N on the torus) or cubic (N x N x N, rows are layers;\n"
    "                    on the torus R_h is R_x, and R_v is R_y)\n"
    "  --model M         site (default) or bond: every site present and the bonds opened in a\n"
    "                    uniformly random order; thresholds and p are the fraction of bonds\n"
    "                    open (those inside the grid on open boundaries)\n"
    "  --observables     across p, from the same sweeps: P, the fraction of sites in the\n"
    "                    largest cluster, and chi, the sum of squared cluster sizes over N^2\n"
    "                    of every cluster but the largest, with their standard errors\n"
    "  --estimate-pc     (periodic, two or more sizes) for each N the p where R_e,N(p) equals\n"
    "                    its value at p_c in the scaling limit (Pinson 1994, for the torus's\n"
    "                    shape: 0.690473725 on the square, 0.683946587 on the triangular and\n"
    "                    0.743991807 on the honeycomb torus), extrapolated as p(N) = p_c +\n"
    "                    a N^(-1/nu-omega) (Newman and Ziff, Phys. Rev. E 64, 016706, 2001) by\n"
    "                    least squares weighted by each crossing's error, with chi-square and\n"
    "                    residuals, a jackknife error over groups of trials, the same from R_h\n"
    "                    and R_b, and from where R_e of successive sizes cross, as checks; on\n"
    "                    the cubic lattice, whose value is unknown, from the successive sizes'\n"
    "                    crossings alone; a fit with no degree of freedom is warned of\n"
    "  --exponent-nu NU  with --estimate-pc, nu of the extrapolation (default 4/3; 0.8762 on\n"
    "                    the cubic lattice); above 0, at most 10, as 1.3333 or 4/3\n"
    "  --omega W         with --estimate-pc, the exponent of the correction that shifts the\n"
    "                    crossings, N^(-1/nu-omega) (default 2, the torus's analytic one that\n"
    "                    Newman and Ziff find; 1.62 on the cubic lattice); above 0, at most 10\n"
    "  --fit-correction  with --estimate-pc (three or more sizes, two dimensions), add\n"
    "                    b N^(-1/nu-omega-3/2): that term's own correction, by the leading\n"
    "                    irrelevant exponent 3/2 (Ziff 2011)\n"
    "  --groups G        with --estimate-pc, jackknife groups of trials, 2 to 10000\n"
    "                    (default 100; at most the trials), which --save keeps\n"
    "  --cluster-sizes   (square sites or bonds, triangular sites; open boundaries or the\n"
    "                    torus) snapshots at the p of --p (default p_c: 0.592746, or 1/2 for\n"
    "                    square bonds and triangular sites), one a trial: each trial's first\n"
    "                    Binomial(elements, p) sites or bonds open and the clusters of sites\n"
    "                    labelled; n_s per site in bins of s doubling, the largest cluster's\n"
    "                    mass, tau fitted to n_s plainly and with the leading correction\n"
    "                    (1 + b s^-Omega), Omega = 72/91, and plainly from each bin on (the\n"
    "                    window's bias); on open boundaries the radii of gyration by size and\n"
    "                    of the largest cluster; with several sizes the fractal dimension from\n"
    "                    the largest cluster's mass. Measure tau on the torus: open\n"
    "                    boundaries' edges bias it\n"
    "  --tau-range F:T   with --cluster-sizes, the tau fits' window of s, 1 <= F < T (default\n"
    "                    from 256 plainly, 32 corrected, to a tenth of the largest cluster)\n"
    "  --exact           beside the Monte Carlo mean and curve (on the torus the first wrap\n"
    "                    either way and R_e), the exact ones from every configuration's count\n"
    "                    (percolation-exact) and the difference in standard errors: square\n"
    "                    sites to N = 11 open and 7 periodic, square bonds to 10 and 5,\n"
    "                    triangular sites to 11 and 6\n"
    "  --shape LxM       (square sites or bonds, triangular sites; open boundaries) instead\n"
    "                    of N, a grid L sites wide and M high (LxM or L\u00d7M), each side as\n"
    "                    N's, at most 2147395600 sites (bonds: sides from 2, at most\n"
    "                    1073741823 sites); R(p) is still top to bottom\n"
    "  --directions      (square sites or bonds, triangular sites; open boundaries) also\n"
    "                    when a cluster first joins the left side to the right: the curve\n"
    "                    adds R_lr, R_e (either way) and R_b (both ways) with their errors,\n"
    "                    the summary their means\n"
    "  --first-trial K   run trials K .. K+TRIALS-1 of the seed (default 0)\n"
    "  --part K/M        run part K of M of the trials, for a job array whose parts --merge\n"
    "                    joins to the whole run's figures to the bit; --part M in a Slurm\n"
    "                    job array takes K from the array's task\n"
    "  --save FILE       also write each size's groups of trials, the histogram of each\n"
    "                    count a group's trials gave, with N, the seed, the trial range, the\n"
    "                    boundary, lattice and model, for --merge (a versioned JSON format);\n"
    "                    its size grows with the spread of the counts, not the trials\n"
    "  --checkpoint S    with --save, write the trials finished so far to FILE at least every\n"
    "                    S seconds (default 60): a run killed loses at most that much\n"
    "  --time-limit T    with --save, stop with a checkpoint before T has passed (90s, 45m,\n"
    "                    2h, 1d or [D-]HH:MM:SS as Slurm writes it), exit status 75; running\n"
    "                    the same command again goes on from the checkpoint\n"
    "  --plan            run nothing but a pilot of each size, and say what the run would\n"
    "                    take: its CPU time, memory and --save file, with --estimate-pc the\n"
    "                    error of p_c, with --part the job array\n"
    "  --target-error E  with --estimate-pc: a pilot of each size, then the trials a size\n"
    "                    that bring p_c's standard error to E at the least CPU time, each at\n"
    "                    most TRIALS (with --plan, printed and not run)\n"
    "  --resume FILE     continue the run whose --save file FILE is, from its checkpoint: the\n"
    "                    file, output and plot of one uninterrupted run (--threads and\n"
    "                    --checkpoint and --time-limit may be given again; nothing else)\n"
    "  --output FILE     write the summary (text or JSON) to FILE instead of standard output\n"
    "                    (printed there after all if FILE cannot be written); every file\n"
    "                    written replaces the earlier one whole, or not at all\n"
    "  --merge FILE...   instead of running trials, merge saved files of one N, seed,\n"
    "                    boundary, lattice and model with disjoint ranges: the output of one\n"
    "                    run over them all; ranges with trials missing between them are\n"
    "                    refused, and --save writes the merge as one file\n"
    "  --allow-gaps      with --merge, merge ranges with trials missing between them\n"
    "  --verify K        with --merge, run K groups of each size's trials again, chosen at\n"
    "                    random, on --threads, and refuse the files if any group's counts\n"
    "                    differ\n"
    "  --help            show this help and exit\n"
    "  --version         show the version and exit\n"
    "\n"
    "Cost growth (--cost): for N = 8, 16, 32, ... up to --max-n, TRIALS trials a size with\n"
    "the union-find's compression off and on, the mean compareCount per opened cell, its ratio\n"
    "between successive sizes, the mean longest path at percolation, the time per trial, and\n"
    "the exponent b of cost per opened cell ~ cells^b fitted by least squares on log-log.\n"
    "  --max-n M         the largest N, 8 to 46340 (default 1024)\n"
    "  --budget SECONDS  a series stops at the first size where a trial takes longer\n"
    "                    (default 10)\n";

std::string usageUnderMpi(const std::string& program) {
    const std::string start = "mpirun [-np R] " + program;
    std::string text = "Usage: " + start + " [OPTIONS] N TRIALS\n";
    for (const char* form : {" [OPTIONS] N:TRIALS,N:TRIALS...\n", " --shape LxM [OPTIONS] TRIALS\n",
                             " --resume FILE\n"}) {
        text += "  or:  " + start + form;
    }
    text +=
        "The ranks share each size's trials, a contiguous range each, run on its own threads;\n"
        "rank 0 alone prints and writes files, and the output is percolation-stats's but for\n"
        "seconds, threads and an added ranks. --cost, --merge and --target-error (but with\n"
        "--plan) run in one process: use percolation-stats.\n\n";
    const std::string options = usage;
    return text + options.substr(options.find("Estimates"));
}

namespace {

// Every option and switch, in the order of --help, and where each goes: the one table both
// readFlags and sameRun read.
using Text = std::optional<std::string> Flags::*;
using Switch = bool Flags::*;
constexpr std::pair<const char*, Text> options[] = {
    {"--seed", &Flags::seed},
    {"--threads", &Flags::threads},
    {"--points", &Flags::points},
    {"--p", &Flags::p},
    {"--plot", &Flags::plot},
    {"--max-n", &Flags::maxN},
    {"--budget", &Flags::budget},
    {"--boundary", &Flags::boundary},
    {"--first-trial", &Flags::firstTrial},
    {"--save", &Flags::save},
    {"--output", &Flags::output},
    {"--checkpoint", &Flags::checkpoint},
    {"--resume", &Flags::resume},
    {"--verify", &Flags::verify},
    {"--progress", &Flags::progress},
    {"--lattice", &Flags::lattice},
    {"--model", &Flags::model},
    {"--groups", &Flags::groups},
    {"--exponent-nu", &Flags::exponentNu},
    {"--omega", &Flags::omega},
    {"--part", &Flags::part},
    {"--time-limit", &Flags::timeLimit},
    {"--target-error", &Flags::targetError},
    {"--shape", &Flags::shape},
    {"--tau-range", &Flags::tauRange},
};
constexpr std::pair<const char*, Switch> switches[] = {
    {"--curve", &Flags::curve},
    {"--json", &Flags::json},
    {"--jsonl", &Flags::jsonl},
    {"--counts", &Flags::counts},
    {"--cost", &Flags::cost},
    {"--merge", &Flags::merge},
    {"--allow-gaps", &Flags::allowGaps},
    {"--observables", &Flags::observables},
    {"--estimate-pc", &Flags::estimatePc},
    {"--fit-correction", &Flags::fitCorrection},
    {"--cluster-sizes", &Flags::clusterSizes},
    {"--exact", &Flags::exact},
    {"--directions", &Flags::directions},
    {"--version", &Flags::version},
    {"--plan", &Flags::planOnly},
};
// What a run's checkpoint lets change: how it is run, not what it computes.
constexpr const char* howRun[] = {"--threads", "--checkpoint", "--time-limit", "--progress"};

}  // namespace

Flags readFlags(const std::vector<std::string>& args) {
    Flags flags;
    CLI::App app;
    app.set_help_flag();  // our own usage text
    app.add_option("operands", flags.operands);
    // Each option's text (a deque keeps them in place as it grows), and where it goes when the
    // option was given.
    std::deque<std::string> texts;
    std::vector<std::pair<CLI::Option*, std::optional<std::string>*>> valued;
    std::vector<std::pair<CLI::Option*, const char*>> named;
    for (const auto& [name, into] : options) {
        valued.emplace_back(app.add_option(name, texts.emplace_back()), &(flags.*into));
        named.emplace_back(valued.back().first, name);
    }
    for (const auto& [name, into] : switches) {
        named.emplace_back(app.add_flag(name, flags.*into), name);
    }
    app.add_flag("-h,--help", flags.help);
    if (const auto error = parseArguments(app, args)) {
        throw UsageError(*error);
    }
    for (const auto& [given, name] : named) {
        if (given->count() > 0) {
            flags.given.emplace_back(name);
        }
    }
    for (std::size_t i = 0; i < valued.size(); ++i) {
        if (valued[i].first->count() > 0) {
            *valued[i].second = texts.at(i);
        }
    }
    for (const auto& [name, into] : {std::pair{"SLURM_ARRAY_TASK_ID", &flags.arrayTask},
                                     std::pair{"SLURM_ARRAY_TASK_MIN", &flags.arrayTaskMin},
                                     std::pair{"SLURM_ARRAY_TASK_STEP", &flags.arrayTaskStep}}) {
        if (const char* value = std::getenv(name)) {
            *into = value;
        }
    }
    return flags;
}

bool sameRun(const Flags& a, const Flags& b) {
    if (a.operands != b.operands || a.help != b.help) {
        return false;
    }
    for (const auto& option : options) {
        const std::string name = option.first;
        const bool changeable =
            std::find(std::begin(howRun), std::end(howRun), name) != std::end(howRun);
        if (!changeable && a.*option.second != b.*option.second) {
            return false;
        }
    }
    for (const auto& [name, on] : switches) {
        if (a.*on != b.*on) {
            return false;
        }
    }
    return true;
}

}  // namespace stats
