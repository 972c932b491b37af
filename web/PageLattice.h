#pragma once

#include "LatticeSession.h"
#include "Marshal.h"

#include "arguments/Limits.h"

#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>

namespace page {

// The grid panel's other lattices and models, as the page calls them (LatticeSession). The
// constructor raises the command's refusal of a lattice, model, boundary, size, seed or trial.
// Why the grid panel cannot draw the lattice, model, boundary and side ("" when it can).
inline std::string latticeGridProblem(const std::string& latticeName, const std::string& modelName,
                                      const std::string& boundaryName, double side) {
    const auto kind = limits::checkLattice(latticeName);
    if (!kind) {
        return limits::refusal("the lattice", limits::acceptedLattice, quoted(latticeName));
    }
    const auto model = limits::checkModel(modelName);
    if (!model) {
        return limits::refusal("the model", limits::acceptedModel, quoted(modelName));
    }
    if (boundaryName != "open" && boundaryName != "periodic") {
        return limits::refusal("the boundary", "open or periodic", quoted(boundaryName));
    }
    const std::optional<int> n = wholeInt(side);
    if (!n) {
        return limits::refusal("the grid size", "a whole number", shownNumber(side));
    }
    return latticeGridRefusal(*kind, *model,
                              boundaryName == "open" ? Boundary::open : Boundary::periodic, *n);
}

class PageLattice {
    static std::unique_ptr<LatticeSession> made(const std::string& latticeName,
                                                const std::string& modelName,
                                                const std::string& boundaryName, double side,
                                                const std::string& seed, const std::string& trial) {
        const std::string problem = latticeGridProblem(latticeName, modelName, boundaryName, side);
        if (!problem.empty()) {
            raise(problem);
        }
        const Boundary boundary = boundaryName == "open" ? Boundary::open : Boundary::periodic;
        const int n = *wholeInt(side);
        return std::make_unique<LatticeSession>(*limits::checkLattice(latticeName),
                                                *limits::checkModel(modelName), boundary, n,
                                                seedOf(seed), trialOf(trial));
    }

public:
    PageLattice(const std::string& lattice, const std::string& model, const std::string& boundary,
                double side, const std::string& seed, const std::string& trial)
        : session(made(lattice, model, boundary, side, seed, trial)) {}

    int size() const { return session->side(); }
    int layers() const { return session->layers(); }
    double elements() const { return static_cast<double>(session->elements()); }
    double openElements() const { return static_cast<double>(session->opened()); }
    double step() { return static_cast<double>(session->step()); }
    bool openByHand(double element) {
        return element >= 0 && element < 4294967296.0 &&
               session->openByHand(static_cast<std::int64_t>(element));
    }
    val handOpenings() const { return view(session->handOpenings()); }
    double prefixLength() const { return static_cast<double>(session->prefixLength()); }
    double orderOpened() const { return static_cast<double>(session->orderOpened()); }
    void stepTo(double k) {
        if (k >= 0 && k <= static_cast<double>(session->elements())) {
            session->stepTo(static_cast<std::int64_t>(k));
        }
    }
    double advance(double count, double target, double ms, bool stopAtPercolation) {
        if (!(count > 0) || !(ms >= 0)) {
            return 0;
        }
        return static_cast<double>(
            session->advance(static_cast<std::int64_t>(count), static_cast<std::int64_t>(target),
                             LatticeSession::nowMs() + ms, stopAtPercolation));
    }
    bool showPrefix(double k) {
        if (!(k >= 0) || k > static_cast<double>(session->elements())) {
            return false;
        }
        session->showPrefix(static_cast<std::int64_t>(k));
        return true;
    }
    bool work(double ms) { return session->work(LatticeSession::nowMs() + (ms >= 0 ? ms : 0)); }
    bool pictureReady() const { return session->pictureReady(); }
    double percolatedAt() const { return static_cast<double>(session->percolatedAt()); }
    double spannedAt() const { return static_cast<double>(session->spannedAt()); }
    double wrappedAt(int axis) const {
        return axis >= 0 && axis < 3 ? static_cast<double>(session->wrappedAt(axis)) : 0;
    }
    void setLayer(int z) { session->setLayer(z); }
    int layer() const { return session->layer(); }
    double groups() const { return static_cast<double>(session->figures().groups); }
    double largest() const { return static_cast<double>(session->figures().largest); }
    double spanning() const { return static_cast<double>(session->figures().spanning); }
    // Views into the module's memory: valid until the next call that may allocate.
    val states(bool clusters) const { return view(session->states(clusters)); }
    val roots() const { return view(session->roots()); }

private:
    std::unique_ptr<LatticeSession> session;
};

}  // namespace page
