#include "report/CountFigures.h"

#include "analysis/Directions.h"
#include "analysis/ThresholdStatistics.h"
#include "analysis/Wrapping.h"

namespace stats {

void addCountFigures(SizeRun& run, const CountFigureOptions& o, const std::atomic<bool>* cancel) {
    const TrialCounts& counts = run.counts;
    run.summary = summarize(counts.all(Event::spans), run.n, o.elements);
    if (o.directions) {
        run.leftRight = summarize(counts.all(Event::leftRight), run.n, o.elements);
        run.either = summarize(counts.all(Event::spanEither), run.n, o.elements);
        run.both = summarize(counts.all(Event::spanBoth), run.n, o.elements);
        if (o.curve) {
            run.directions = directionsCurve(counts, o.elements, o.ps, cancel);
        }
    }
    if (o.curve && o.boundary == Boundary::open) {
        const std::vector<Estimate> r =
            convolvedCurve(counts.all(Event::spans), o.elements, o.ps, cancel);
        for (std::size_t i = 0; i < o.ps.size(); ++i) {
            run.curve.emplace_back(o.ps[i], r[i].mean);
            run.curveError.push_back(r[i].error);
        }
    }
    if (o.curve && o.boundary == Boundary::periodic) {
        run.wrapping = wrappingCurve(counts, run.n, o.ps, cancel, o.elements);
    }
}

}  // namespace stats
