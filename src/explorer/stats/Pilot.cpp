#include "explorer/stats/Pilot.h"

#include "analysis/SizeCrossings.h"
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
#include <sstream>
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

}  // namespace

std::string planText(const Plan& plan, const Machine& machine, int threads) {
    std::ostringstream out;
    // The pilot: the largest size's trials in about a second, at least 2000 and two a group,
    // and as many of every size so that their errors scale alike.
    const auto largest = static_cast<std::size_t>(
        std::max_element(plan.sizes.begin(), plan.sizes.end()) - plan.sizes.begin());
    std::int64_t pilotTrials = std::min<std::int64_t>(64, plan.trials);
    Pilot big = runPilot(plan, largest, pilotTrials, threads);
    while (pilotTrials < plan.trials && (big.seconds < 0.5 || pilotTrials < 2000)) {
        pilotTrials = std::min(plan.trials, pilotTrials * 4);
        big = runPilot(plan, largest, pilotTrials, threads);
    }
    std::vector<Pilot> pilots;
    pilots.reserve(plan.sizes.size());
    for (std::size_t i = 0; i < plan.sizes.size(); ++i) {
        pilots.push_back(
            i == largest ? big
                         : runPilot(plan, i, std::min(pilotTrials, trialsOf(plan, i)), threads));
    }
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
    const bool oneCount = std::all_of(plan.sizeTrials.begin(), plan.sizeTrials.end(),
                                      [&](std::int64_t t) { return t == plan.trials; });
    if (plan.estimatePc && pilots.size() >= 2 && pilotTrials >= 2) {
        std::vector<std::pair<int, const TrialCounts*>> sizes;
        sizes.reserve(pilots.size());
        for (const Pilot& p : pilots) {
            sizes.emplace_back(p.n, &p.counts);
        }
        const ThresholdEstimate e =
            estimateOnTorus(plan.lattice, plan.model, sizes, plan.groups, plan.fitCorrection);
        // The error falls as one over the root of the trials when every size has them alike;
        // a part's is the whole run's.
        const std::int64_t total = plan.parts > 0 ? plan.planTrials : plan.trials;
        const double perTrial = cpu / static_cast<double>(plan.trials);  // CPU seconds, all sizes
        const double at =
            e.pc.error * std::sqrt(static_cast<double>(pilotTrials) / static_cast<double>(total));
        row("p_c error", "about " + scientific(at) + " at " + std::to_string(total) +
                             " trials a size (the pilot's " + scientific(e.pc.error) + ")");
        if (plan.targetError && oneCount && e.pc.error > 0) {
            const double ratio = e.pc.error / *plan.targetError;
            const double needed = static_cast<double>(pilotTrials) * ratio * ratio;
            row("for " + scientific(*plan.targetError),
                "about " + scientific(needed) + " trials a size: " + hours(perTrial * needed) +
                    ", on " + std::to_string(threads) + " threads about " +
                    wall(perTrial * needed / threads));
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
