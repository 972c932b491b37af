#include "explorer/stats/Pilot.h"

#include "analysis/SizeCrossings.h"
#include "analysis/TrialAllocation.h"
#include "base/Bytes.h"
#include "engine/Study.h"
#include "explorer/stats/Plan.h"
#include "explorer/stats/Resources.h"
#include "explorer/stats/TrialSource.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

namespace stats {

namespace {

struct Pilot {
    int n = 0;
    std::int64_t trials = 0;
    double seconds = 0;
    TrialCounts counts;
};

struct Pilots {
    std::int64_t trials = 0;  // the most of any size
    std::vector<Pilot> sizes;
    int threads = 1;
};

Pilot runPilot(const Plan& plan, std::size_t index, std::int64_t trials, int threads) {
    StudySettings settings =
        trialSettings(plan, plan.sizes[index], trials, plan.firstTrial, threads);
    settings.observables = false;  // the counts' rate
    const auto start = std::chrono::steady_clock::now();
    const StudyResult result = runStudy(settings);
    Pilot pilot{plan.sizes[index], trials,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                TrialCounts::of(result, plan.firstTrial, plan.groups)};
    pilot.seconds = std::max(pilot.seconds, 1e-6);
    return pilot;
}

std::string hours(double seconds) {
    std::ostringstream text;
    text << std::fixed
         << std::setprecision(seconds < 36     ? 4
                              : seconds < 3600 ? 2
                                               : 1)
         << seconds / 3600 << " CPU-hours";
    return text.str();
}

std::string wall(double seconds) {
    std::ostringstream text;
    if (seconds < 90) {
        text << std::lround(seconds) << " s";
    } else if (seconds < 90 * 60) {
        text << std::lround(seconds / 60) << " min";
    } else {
        text << std::fixed << std::setprecision(1) << seconds / 3600 << " h";
    }
    return text.str();
}

// A job's time as Slurm takes it, in whole minutes up: "HH:MM:00".
std::string slurmTime(double seconds) {
    const auto minutes = static_cast<long>(std::ceil(seconds / 60));
    std::ostringstream text;
    text << std::setfill('0') << std::setw(2) << minutes / 60 << ':' << std::setw(2) << minutes % 60
         << ":00";
    return text.str();
}

std::string scientific(double value) {
    std::ostringstream text;
    text << std::setprecision(2) << value;
    return text.str();
}

// The --save file's size at `trials`: each group's histogram of each event holds about as many
// counts as a group's trials reach (the pilot's range, widened as the range of m normal
// samples widens, about as the root of log m; three in four of the counts in it met), or the
// group's trials if fewer, each a step and its trials: a digit, the trials' digits and two
// commas.
double fileBytes(const Pilot& pilot, std::int64_t trials, std::int64_t groups) {
    const double perGroup = static_cast<double>(trials) / static_cast<double>(groups);
    double bytes = 0;
    for (std::size_t e = 0; e < eventCount; ++e) {
        const CountHistogram all = pilot.counts.all(static_cast<Event>(e));
        if (all.empty()) {
            continue;
        }
        const double range = all.entries().back().first - all.entries().front().first + 1;
        const double reached =
            0.75 * range *
            std::sqrt(std::log(std::max(perGroup, 2.0)) /
                      std::log(std::max(static_cast<double>(pilot.trials), 2.0)));
        const double entries = std::min(perGroup, std::max(reached, 1.0));
        const double digits = std::ceil(std::log10(1 + perGroup / entries));
        bytes += static_cast<double>(groups) * entries * (3 + digits);
    }
    return bytes + static_cast<double>(groups) * 60;
}

// The pilot: the largest size's trials in about a second, at least 2000 and two a group, and as
// many of every size so that their errors scale alike.
Pilots runPilots(const Plan& plan, int threads) {
    const auto largest = static_cast<std::size_t>(
        std::max_element(plan.sizes.begin(), plan.sizes.end()) - plan.sizes.begin());
    std::int64_t pilotTrials = std::min<std::int64_t>(64, plan.trials);
    Pilot big = runPilot(plan, largest, pilotTrials, threads);
    while (pilotTrials < plan.trials && (big.seconds < 0.5 || pilotTrials < 2000)) {
        pilotTrials = std::min(plan.trials, pilotTrials * 4);
        big = runPilot(plan, largest, pilotTrials, threads);
    }
    Pilots pilots{pilotTrials, {}, threads};
    pilots.sizes.reserve(plan.sizes.size());
    for (std::size_t i = 0; i < plan.sizes.size(); ++i) {
        pilots.sizes.push_back(
            i == largest ? big
                         : runPilot(plan, i, std::min(pilotTrials, trialsOf(plan, i)), threads));
    }
    return pilots;
}

ThresholdEstimate pilotEstimate(const Plan& plan, const Pilots& pilots) {
    std::vector<std::pair<int, const TrialCounts*>> sizes;
    sizes.reserve(pilots.sizes.size());
    for (const Pilot& p : pilots.sizes) {
        sizes.emplace_back(p.n, &p.counts);
    }
    return estimateOnTorus(plan.lattice, plan.model, sizes, plan.groups, plan.fitCorrection,
                           fitExponents(plan));
}

// The trials a size that reach --target-error: on the square torus, where p_c is a weighted
// fit of each size's crossing, those of the least CPU time; elsewhere as many of every size,
// the pilot's scaled by the square of its error over the target. Each at least a group's
// worth and the pilot's, at most what the plan allows.
Allocation allocate(const Plan& plan, const Pilots& pilots, const ThresholdEstimate& e) {
    // The jackknife's error of the run is itself uncertain, by about 7 % at 100 groups: aimed a
    // tenth below the target, a run reaches it about nine times in ten.
    const double target = *plan.targetError / 1.1;
    const std::int64_t fewest = std::max<std::int64_t>(pilots.trials, plan.groups);
    Allocation a;
    a.error = e.pc.error;
    std::vector<SizeCost> costs;
    if (!e.sizeCrossings) {
        // A crossing's variance falls as N^(-2/nu) (R_N(p)'s slope at p_c grows as N^(1/nu)):
        // the sizes' pilots pooled for its scale, steadier than each size's alone, whose noise
        // would swing the trials from one size to another.
        const double fall = 2 * fitExponents(plan).inverseNu;
        double scale = 0;
        for (std::size_t i = 0; i < pilots.sizes.size(); ++i) {
            const double sigma = e.crossings.at(i).second.error;
            scale += sigma * sigma * static_cast<double>(pilots.sizes[i].trials) *
                     std::pow(pilots.sizes[i].n, fall);
        }
        scale /= static_cast<double>(pilots.sizes.size());
        for (const Pilot& p : pilots.sizes) {
            costs.push_back({p.n, scale * std::pow(p.n, -fall),
                             p.seconds * pilots.threads / static_cast<double>(p.trials)});
        }
    }
    try {
        if (!e.sizeCrossings) {
            a.trials =
                trialsForError(costs, plan.fitCorrection, fitExponents(plan), target, fewest);
            a.leastCpu = true;
        }
    } catch (const std::invalid_argument&) {
        a.trials.clear();  // a pilot too small to weight by: as many of every size
    }
    if (a.trials.empty()) {
        const double ratio = e.pc.error / target;
        const double needed = std::ceil(static_cast<double>(pilots.trials) * ratio * ratio);
        a.trials.assign(pilots.sizes.size(),
                        needed < 9e18 ? std::max(fewest, static_cast<std::int64_t>(needed))
                                      : std::numeric_limits<std::int64_t>::max());
    }
    std::vector<double> held;
    for (std::size_t i = 0; i < a.trials.size(); ++i) {
        if (a.trials[i] > trialsOf(plan, i)) {
            a.trials[i] = trialsOf(plan, i);
            a.capped = true;
        }
        held.push_back(static_cast<double>(a.trials[i]));
    }
    a.expected = a.leastCpu ? interceptError(costs, plan.fitCorrection, fitExponents(plan), held)
                            : e.pc.error * std::sqrt(static_cast<double>(pilots.trials) /
                                                     static_cast<double>(a.trials.front()));
    for (std::size_t i = 0; i < a.trials.size(); ++i) {
        const Pilot& p = pilots.sizes[i];
        a.cpuSeconds += static_cast<double>(a.trials[i]) * p.seconds * pilots.threads /
                        static_cast<double>(p.trials);
    }
    return a;
}

}  // namespace

Allocation targetTrials(const Plan& plan, int threads) {
    const Pilots pilots = runPilots(plan, threads);
    return allocate(plan, pilots, pilotEstimate(plan, pilots));
}

std::string Allocation::describe(const Plan& plan) const {
    std::ostringstream text;
    for (std::size_t i = 0; i < trials.size(); ++i) {
        text << (i == 0 ? "" : ", ") << plan.sizes[i] << ':' << trials[i];
    }
    text << " (" << (leastCpu ? "the least CPU time" : "as many of every size") << "), about "
         << hours(cpuSeconds) << " for p_c to about " << scientific(expected);
    if (capped) {
        text << ": TRIALS holds some sizes below what " << scientific(*plan.targetError)
             << " needs";
    }
    return text.str();
}

std::string planText(const Plan& plan, const Machine& machine, int threads) {
    std::ostringstream out;
    const Pilots run = runPilots(plan, threads);
    const std::vector<Pilot>& pilots = run.sizes;
    const std::int64_t pilotTrials = run.trials;
    double cpu = 0;
    double disk = 0;
    const auto row = [&](const std::string& name, const std::string& value) {
        out << std::left << std::setw(19) << name << value << '\n';
    };
    row("plan", std::to_string(plan.sizes.size()) + (plan.sizes.size() == 1 ? " size" : " sizes") +
                    " on " + std::to_string(threads) + (threads == 1 ? " thread" : " threads") +
                    ", from a pilot of " + std::to_string(pilotTrials) + " trials a size");
    for (std::size_t i = 0; i < pilots.size(); ++i) {
        const Pilot& p = pilots[i];
        const std::int64_t trials = trialsOf(plan, i);
        const double perSecond = static_cast<double>(p.trials) / p.seconds;
        const double seconds = static_cast<double>(trials) / perSecond * threads;
        cpu += seconds;
        disk += fileBytes(p, trials, std::min<std::int64_t>(plan.groups, trials));
        std::ostringstream rate;
        rate << std::lround(perSecond) << " trials a second, " << trials
             << " trials: " << hours(seconds);
        row("N = " + std::to_string(p.n), rate.str());
    }
    row("CPU time",
        hours(cpu) + ", on " + std::to_string(threads) + " threads about " + wall(cpu / threads));
    row("memory", "at most " + gibibytes(plannedBytes(plan, plan.n, threads, machine)) +
                      ", the bound its threads are chosen by");
    row("--save file", "about " + gibibytes(static_cast<std::uint64_t>(disk)));
    if (plan.estimatePc && pilots.size() >= 2 && pilotTrials >= 2) {
        const ThresholdEstimate e = pilotEstimate(plan, run);
        // The error falls as one over the root of the trials when every size has them alike;
        // a part's is the whole run's.
        const std::int64_t total = plan.parts > 0 ? plan.planTrials : plan.trials;
        const double at =
            e.pc.error * std::sqrt(static_cast<double>(pilotTrials) / static_cast<double>(total));
        row("p_c error", "about " + scientific(at) + " at " + std::to_string(total) +
                             " trials a size (the pilot's " + scientific(e.pc.error) + ")");
        if (plan.targetError && e.pc.error > 0) {
            // What the target needs, whatever TRIALS says.
            Plan whole = plan;
            whole.sizeTrials.assign(plan.sizes.size(), std::numeric_limits<std::int64_t>::max());
            const Allocation a = allocate(whole, run, e);
            row("for " + scientific(*plan.targetError),
                a.describe(whole) + ", on " + std::to_string(threads) + " threads about " +
                    wall(a.cpuSeconds / threads));
        }
    }
    if (plan.parts > 0) {
        row("the whole array",
            hours(cpu * plan.parts) + " in " + std::to_string(plan.parts) + " parts like this one");
        std::ostringstream job;
        // A fifth over the part's wall time, for a slower node.
        job << "sbatch --array=1-" << plan.parts << " --cpus-per-task=" << threads
            << " --time=" << slurmTime(cpu / threads * 1.2) << ", each task with --part "
            << plan.parts << ", then --merge of the " << plan.parts << " files";
        row("job array", job.str());
    }
    return out.str();
}

}  // namespace stats
