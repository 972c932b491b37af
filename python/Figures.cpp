#include "Figures.h"

#include "Explorer.h"

#include "analysis/Counts.h"
#include "analysis/Directions.h"
#include "analysis/ThresholdEstimate.h"
#include "analysis/ThresholdStatistics.h"
#include "analysis/Wrapping.h"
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
    const std::int64_t cells = elements(s);
    const TrialCounts& histograms = run.counts;
    run.summary = summarize(histograms.all(Event::spans), s.n, cells);
    const std::vector<double> ps = studyPoints(s);
    if (s.directions) {
        run.leftRight = summarize(histograms.all(Event::leftRight), s.n, cells);
        run.either = summarize(histograms.all(Event::spanEither), s.n, cells);
        run.both = summarize(histograms.all(Event::spanBoth), s.n, cells);
        if (curve) {
            run.directions = directionsCurve(histograms, cells, ps, cancel);
        }
    }
    if (curve && s.boundary == Boundary::open) {
        const std::vector<Estimate> r =
            convolvedCurve(histograms.all(Event::spans), cells, ps, cancel);
        for (std::size_t i = 0; i < ps.size(); ++i) {
            run.curve.emplace_back(ps[i], r[i].mean);
            run.curveError.push_back(r[i].error);
        }
    }
    if (curve && s.boundary == Boundary::periodic) {
        run.wrapping = wrappingCurve(histograms, s.n, ps, cancel, cells);
    }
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
