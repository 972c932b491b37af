#include "report/RunDescription.h"

#include "base/Binomial.h"
#include "base/KnownThresholds.h"
#include "engine/Lattice.h"

namespace stats {

int widthOf(const RunDescription& run, int n) {
    return run.width > 0 ? run.width : n;
}

std::string gridName(const RunDescription& run, int n) {
    return gridLabel(run.lattice, widthOf(run, n), n);
}

bool onRectangle(const RunDescription& run) {
    return run.width > 0 || run.directions;
}

std::int64_t trialsOf(const RunDescription& run, std::size_t index) {
    return index < run.sizeTrials.size() ? run.sizeTrials[index] : run.trials;
}

std::vector<double> snapshotPoints(const RunDescription& run) {
    if (!run.pAsked.empty()) {
        return run.pAsked;
    }
    return {run.lattice == LatticeKind::square && run.model == Model::site
                ? snapshotThreshold
                : knownThreshold(run.lattice, run.model)};
}

std::vector<double> curvePoints(const RunDescription& run) {
    return run.pAsked.empty() ? evenGrid(run.points) : run.pAsked;
}

}  // namespace stats
