#include "Explorer.h"

#include "Arguments.h"
#include "Interruptible.h"

#include "arguments/Limits.h"
#include "engine/Lattice.h"
#include "explorer/stats/Resources.h"

#include <string>

namespace explorer {

StudySettings settingsFrom(py::handle n, py::handle trials, py::handle seed,
                           py::handle firstTrial) {
    StudySettings s;
    s.n = arguments::checked(n, "n", limits::side);
    s.trials = arguments::checked(trials, "trials", limits::trials);
    s.seed = arguments::checked(seed, "seed", limits::seed);
    s.firstTrial = arguments::checked(firstTrial, "first_trial", limits::firstTrial);
    return s;
}

StudySettings settingsFrom(const Given& given) {
    StudySettings s;
    s.lattice = arguments::lattice(given.lattice);
    s.model = arguments::model(given.model);
    s.boundary = given.boundary ? arguments::boundary(given.boundary) : Boundary::open;
    s.n = arguments::side(given.n, s.lattice, s.model, s.boundary);
    s.trials = arguments::checked(given.trials, "trials", limits::trials);
    s.seed = arguments::checked(given.seed, "seed", limits::seed);
    s.firstTrial = arguments::checked(given.firstTrial, "first_trial", limits::firstTrial);
    return s;
}

void rectangleFrom(StudySettings& s, py::handle n, py::handle shape, py::handle directions) {
    s.directions = arguments::flag(directions, "directions");
    if (shape.is_none() && !s.directions) {
        return;
    }
    const char* const name = shape.is_none() ? "directions=True" : "shape=";
    if (s.boundary == Boundary::periodic) {
        throw py::value_error(std::string(name) +
                              " is for open boundaries, not boundary='periodic'");
    }
    if (const auto refused = limits::rectangleLatticeRefusal(
            s.lattice, s.model, std::string("with ") + name + ", lattice= and model=")) {
        throw py::value_error(*refused);
    }
    if (!shape.is_none()) {
        if (!n.is_none()) {
            throw py::value_error("shape= gives the grid in place of n: n must be None with it");
        }
        const limits::Shape given = arguments::shape(shape);
        if (!limits::shapeHoldsOn(s.lattice, s.model, given.width, given.height)) {
            throw py::value_error(limits::refusal(
                "shape= on the " + std::string(limits::latticeName(s.lattice)) + " lattice (" +
                    limits::modelName(s.model) + ")",
                limits::acceptedShapeOn(s.lattice, s.model, true),
                "(" + std::to_string(given.width) + ", " + std::to_string(given.height) + ")"));
        }
        s.width = given.width;
        s.n = given.height;
    }
}

std::string shape(const StudySettings& s) {
    return gridLabel(s.lattice, gridWidth(s), s.n);
}

std::int64_t elements(const StudySettings& s) {
    return onRectangle(s) ? rectangleElements(s.lattice, s.model, gridWidth(s), s.n)
                          : elementCount(s.lattice, s.model, s.boundary, s.n);
}

void chooseThreads(StudySettings& s, std::optional<int> asked) {
    stats::ThreadDemand demand;
    demand.asked = asked;
    demand.trials = s.trials;
    demand.perThread = onRectangle(s) ? rectangleTrialBytes(gridWidth(s), s.n, s.lattice, s.model)
                                      : studyTrialBytes(s.n, s.boundary, s.lattice, s.model);
    demand.results = static_cast<std::uint64_t>(s.trials) * sizeof(int);
    demand.shared = demand.results;
    demand.grid = shape(s);
    if (s.observables) {
        const std::uint64_t windows =
            onRectangle(s) ? observablesBytesOfCells(elements(s), studyPoints(s))
                           : observablesBytes(s.n, studyPoints(s), s.lattice, s.model);
        const std::string what = s.at.empty() ? "points=" + std::to_string(s.points)
                                              : "p=" + std::to_string(s.at.size()) + " values";
        arguments::fitsInMemory(2 * windows + demand.perThread,
                                "study(observables=True, " + what + ") on a " + shape(s) + " grid");
        demand.perThread += windows;
        demand.shared += windows;
        demand.with =
            " with the observables' windows at " + std::to_string(studyPoints(s).size()) + " p";
    }
    s.threads = arguments::threadsFor(demand);
}

StudyResult runInterruptible(const StudySettings& settings, Progress* progress) {
    std::atomic<std::int64_t>* done = progress != nullptr ? &progress->done : nullptr;
    return interruptible(
        [&](const std::atomic<bool>* cancel) { return runStudy(settings, done, cancel); },
        progress);
}

}  // namespace explorer
