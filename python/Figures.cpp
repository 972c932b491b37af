#include "Figures.h"

#include "Explorer.h"

#include "analysis/Counts.h"
#include "analysis/ThresholdEstimate.h"
#include "report/CountFigures.h"
#include "report/RunDescription.h"
#include "writers/Writers.h"

#include <sstream>
#include <utility>

namespace explorer {

stats::RunDescription describe(const StudySettings& s, bool curve, bool counts) {
    stats::RunDescription d;
    d.sizes = {s.n};
    d.trials = s.trials;
    d.seed = s.seed;
    d.firstTrial = s.firstTrial;
    d.boundary = s.boundary;
    d.lattice = s.lattice;
    d.model = s.model;
    d.n = s.n;
    d.points = s.points;
    d.pAsked = s.at;
    d.observables = s.observables;
    d.curve = curve;
    d.width = s.width;
    d.directions = s.directions;
    d.counts = counts;
    return d;
}

stats::SizeRun sizeRunOf(const StudySettings& s, StudyResult result, bool curve, double seconds,
                         const std::atomic<bool>* cancel) {
    stats::SizeRun run;
    run.n = s.n;
    run.threads = s.threads;
    run.seconds = seconds;
    run.counts = TrialCounts::of(result, s.firstTrial, defaultJackknifeGroups);
    run.result = std::move(result);
    stats::addCountFigures(run, {elements(s), studyPoints(s), s.boundary, curve, s.directions},
                           cancel);
    return run;
}

std::string jsonOf(const stats::RunDescription& description, const stats::Report& report) {
    std::ostringstream out;
    stats::writeJson(out, description, report);
    std::string json = out.str();
    if (!json.empty() && json.back() == '\n') {
        json.pop_back();
    }
    return json;
}

}  // namespace explorer
