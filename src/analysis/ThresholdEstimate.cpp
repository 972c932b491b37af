#include "analysis/ThresholdEstimate.h"

#include "analysis/Fit.h"
#include "analysis/ThresholdStatistics.h"
#include "analysis/Wrapping.h"
#include "engine/Lattice.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

FitExponents defaultExponents(LatticeKind lattice) {
    if (lattice == LatticeKind::cubic) {
        return {1.0 / 0.8762, 1.62, 0};
    }
    return {0.75, 2.0, 1.5};
}

std::vector<std::vector<double>> crossingBasis(const std::vector<int>& sizes, bool withCorrection,
                                               const FitExponents& exponents) {
    std::vector<std::vector<double>> rows;
    for (const int n : sizes) {
        std::vector<double> row = {1.0, std::pow(static_cast<double>(n), exponents.leading())};
        if (withCorrection) {
            row.push_back(std::pow(static_cast<double>(n), exponents.correction()));
        }
        rows.push_back(row);
    }
    return rows;
}

std::optional<std::string> noFreedomWarning(int degrees, std::size_t points) {
    if (degrees > 0) {
        return std::nullopt;
    }
    return "the fit has no degree of freedom: it passes through its " + std::to_string(points) +
           (points == 1 ? " crossing" : " crossings") +
           ", so nothing tests its form and it has no chi-square; add a size";
}

std::optional<std::string> joinWarnings(const std::optional<std::string>& a,
                                        const std::optional<std::string>& b) {
    if (a && b) {
        return *a + "; " + *b;
    }
    return a ? a : b;
}

namespace {

// One size's histogram and its jackknife groups', so that leaving a group out costs a walk.
struct Grouped {
    int n = 0;
    std::int64_t cells = 0;  // the binomial's size: the lattice's sites or bonds
    CountHistogram all;
    std::vector<CountHistogram> groups;
};

// The convolved fraction at p of the trials less those in `without` (a part of `all`).
double fractionWithout(const CountHistogram& all, const CountHistogram& without, std::int64_t cells,
                       double p) {
    const BinomialWindow window = binomialWindow(cells, p);
    const auto trials = static_cast<double>(all.trials() - without.trials());
    AtMost at(all);
    AtMost out(without);
    double result = 0;
    for (std::size_t i = 0; i < window.weights.size(); ++i) {
        const std::int64_t k = window.first + static_cast<std::int64_t>(i);
        const std::int64_t kept = at(k) - out(k);
        result += window.weights[i] * static_cast<double>(kept) / trials;
    }
    return result;
}

double crossingWithout(const Grouped& s, const CountHistogram& without, double target) {
    double low = 0;
    double high = 1;
    for (int step = 0; step < 60; ++step) {
        const double mid = (low + high) / 2;
        (fractionWithout(s.all, without, s.cells, mid) < target ? low : high) = mid;
    }
    return (low + high) / 2;
}

CrossingFit fitCrossings(const std::vector<Grouped>& sizes, const char* observable, double target,
                         std::size_t g, bool withCorrection, const FitExponents& exponents) {
    CrossingFit fit;
    fit.observable = observable;
    fit.target = target;
    std::vector<int> ns;
    std::vector<double> p;
    std::vector<std::vector<double>> without(g);
    for (const Grouped& s : sizes) {
        const double full = crossingWithout(s, {}, target);
        std::vector<double> leaveOneOut;
        for (std::size_t j = 0; j < g; ++j) {
            leaveOneOut.push_back(crossingWithout(s, s.groups[j], target));
            without[j].push_back(leaveOneOut.back());
        }
        fit.crossings.push_back({s.n, {full, g > 1 ? jackknifeError(leaveOneOut) : 0.0}});
        ns.push_back(s.n);
        p.push_back(full);
    }
    // Weighted by each crossing's error; unweighted when there are none to weight by.
    std::vector<double> sigma;
    for (const auto& c : fit.crossings) {
        sigma.push_back(c.second.error);
    }
    if (std::any_of(sigma.begin(), sigma.end(), [](double s) { return !(s > 0); })) {
        sigma.assign(sigma.size(), 1.0);
    }
    const std::vector<std::vector<double>> rows = crossingBasis(ns, withCorrection, exponents);
    const LinearFit line = weightedFit(rows, p, sigma);
    fit.pc.mean = line.coefficients[0];
    // The covariance's error propagates the crossings' errors, whatever the degrees of
    // freedom; the chi-square of a fit through every point is 0 by construction.
    fit.fitError = line.errors[0];
    fit.slope = line.coefficients[1];
    if (withCorrection) {
        fit.correction = line.coefficients[2];
    }
    fit.degreesOfFreedom = line.degreesOfFreedom;
    if (line.degreesOfFreedom > 0) {
        fit.chiSquare = line.chiSquare;
    }
    fit.residuals = line.residuals;
    if (g > 1) {
        std::vector<double> leaveOneOut;
        leaveOneOut.reserve(without.size());
        for (const std::vector<double>& q : without) {
            leaveOneOut.push_back(weightedFit(rows, q, sigma).coefficients[0]);
        }
        fit.pc.error = jackknifeError(leaveOneOut);
    }
    return fit;
}

// The groups every size can give: the fewest any gives of those asked.
std::int64_t groupsFor(const std::vector<std::pair<int, const TrialCounts*>>& sizes,
                       std::int64_t asked) {
    std::int64_t g = asked;
    for (const auto& size : sizes) {
        g = std::min(g, size.second->jackknifeGroupCount(asked));
    }
    return std::max<std::int64_t>(g, 1);
}

}  // namespace

double jackknifeError(const std::vector<double>& leaveOneOut) {
    const auto g = static_cast<double>(leaveOneOut.size());
    double mean = 0;
    for (const double v : leaveOneOut) {
        mean += v / g;
    }
    double squares = 0;
    for (const double v : leaveOneOut) {
        squares += (v - mean) * (v - mean);
    }
    return std::sqrt((g - 1) / g * squares);
}

ThresholdEstimate estimateAtWrapping(LatticeKind lattice, Model model,
                                     const std::vector<std::pair<int, const TrialCounts*>>& sizes,
                                     int groups, bool withCorrection, const FitExponents& exponents,
                                     const TorusWrapping& at) {
    const std::int64_t g = groupsFor(sizes, groups);
    auto fit = [&](Event event, const char* name, double target) {
        std::vector<Grouped> each;
        each.reserve(sizes.size());
        for (const auto& [n, counts] : sizes) {
            each.push_back({n, elementCount(lattice, model, Boundary::periodic, n),
                            counts->all(event), counts->jackknifeGroups(event, g)});
        }
        return fitCrossings(each, name, target, static_cast<std::size_t>(g), withCorrection,
                            exponents);
    };
    ThresholdEstimate e;
    static_cast<CrossingFit&>(e) = fit(Event::spans, "R_e", at.either);
    e.groups = static_cast<int>(g);
    e.withCorrection = withCorrection;
    e.exponents = exponents;
    e.known = knownThreshold(lattice, model);
    int smallest = std::numeric_limits<int>::max();
    for (const auto& size : sizes) {
        smallest = std::min(smallest, size.first);
    }
    const int serves = withCorrection ? smallestCorrectedFitSize : smallestPlainFitSize;
    if (smallest < serves) {
        e.warning = "N = " + std::to_string(smallest) + " is below the " + std::to_string(serves) +
                    " this fit serves" + (withCorrection ? "" : " without --fit-correction") +
                    ": its crossing still carries corrections the fit lacks, so p_c is biased";
    }
    e.warning = joinWarnings(e.warning, noFreedomWarning(e.degreesOfFreedom, e.crossings.size()));
    if (std::all_of(sizes.begin(), sizes.end(),
                    [](const auto& size) { return size.second->has(Event::wrapH); })) {
        e.checks.push_back(fit(Event::wrapH, "R_h", at.horizontal));
        e.checks.push_back(fit(Event::wrapAll, "R_b", at.both));
    }
    return e;
}

ThresholdEstimate estimateThreshold(const std::vector<std::pair<int, const TrialCounts*>>& sizes,
                                    int groups, bool withCorrection, Model model) {
    return estimateAtWrapping(LatticeKind::square, model, sizes, groups, withCorrection,
                              defaultExponents(LatticeKind::square),
                              torusWrapping(*torusShape(LatticeKind::square)));
}

std::vector<TrialCounts> jackknifeCounts(const std::vector<const StudyResult*>& results,
                                         int groups) {
    std::size_t fewest = std::numeric_limits<std::size_t>::max();
    for (const StudyResult* r : results) {
        fewest = std::min(fewest, r->spans.size());
    }
    const auto g = static_cast<std::int64_t>(std::min<std::size_t>(
        static_cast<std::size_t>(std::max(groups, 1)), std::max<std::size_t>(fewest, 1)));
    std::vector<TrialCounts> counts;
    counts.reserve(results.size());
    for (const StudyResult* r : results) {
        counts.push_back(TrialCounts::of(*r, 0, g));
    }
    return counts;
}

namespace {

ThresholdEstimate estimateOf(const std::vector<int>& ns, const std::vector<TrialCounts>& counts,
                             int groups, bool withCorrection, Model model) {
    std::vector<std::pair<int, const TrialCounts*>> sizes;
    sizes.reserve(ns.size());
    for (std::size_t i = 0; i < ns.size(); ++i) {
        sizes.emplace_back(ns[i], &counts[i]);
    }
    return estimateThreshold(sizes, groups, withCorrection, model);
}

}  // namespace

ThresholdEstimate estimateThreshold(const std::vector<std::pair<int, std::vector<int>>>& sizes,
                                    int groups, bool withCorrection, Model model) {
    std::vector<StudyResult> studies(sizes.size());
    std::vector<const StudyResult*> results;
    std::vector<int> ns;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        studies[i].spans = sizes[i].second;
        results.push_back(&studies[i]);
        ns.push_back(sizes[i].first);
    }
    return estimateOf(ns, jackknifeCounts(results, groups), groups, withCorrection, model);
}

ThresholdEstimate estimateThreshold(const std::vector<std::pair<int, const StudyResult*>>& sizes,
                                    int groups, bool withCorrection, Model model) {
    std::vector<const StudyResult*> results;
    std::vector<int> ns;
    for (const auto& [n, result] : sizes) {
        results.push_back(result);
        ns.push_back(n);
    }
    return estimateOf(ns, jackknifeCounts(results, groups), groups, withCorrection, model);
}
