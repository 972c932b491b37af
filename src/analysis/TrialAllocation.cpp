#include "analysis/TrialAllocation.h"

#include "analysis/Fit.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <stdexcept>

namespace {

std::vector<int> sizesOf(const std::vector<SizeCost>& sizes) {
    std::vector<int> ns;
    ns.reserve(sizes.size());
    for (const SizeCost& s : sizes) {
        ns.push_back(s.n);
    }
    return ns;
}

std::vector<double> sigmasAt(const std::vector<SizeCost>& sizes,
                             const std::vector<double>& trials) {
    std::vector<double> sigma;
    sigma.reserve(sizes.size());
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        sigma.push_back(std::sqrt(sizes[i].trialVariance / trials[i]));
    }
    return sigma;
}

// w_L: the intercept's change for a unit change of crossing L, at the errors these trials give.
std::vector<double> interceptWeights(const std::vector<SizeCost>& sizes, bool withCorrection,
                                     const FitExponents& exponents,
                                     const std::vector<double>& trials) {
    const std::vector<std::vector<double>> rows =
        crossingBasis(sizesOf(sizes), withCorrection, exponents);
    const std::vector<double> sigma = sigmasAt(sizes, trials);
    std::vector<double> weights;
    weights.reserve(sizes.size());
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        std::vector<double> unit(sizes.size(), 0.0);
        unit[i] = 1;
        weights.push_back(weightedFit(rows, unit, sigma).coefficients[0]);
    }
    return weights;
}

}  // namespace

// The weighted fit's own error of its intercept: sqrt(sum_L w_L^2 sigma_L^2).
double interceptError(const std::vector<SizeCost>& sizes, bool withCorrection,
                      const FitExponents& exponents, const std::vector<double>& trials) {
    return weightedFit(crossingBasis(sizesOf(sizes), withCorrection, exponents),
                       std::vector<double>(sizes.size(), 0.0), sigmasAt(sizes, trials))
        .errors[0];
}

std::vector<std::int64_t> trialsForError(const std::vector<SizeCost>& sizes, bool withCorrection,
                                         const FitExponents& exponents, double target,
                                         std::int64_t fewest) {
    const std::size_t parameters = withCorrection ? 3 : 2;
    if (sizes.size() < parameters) {
        throw std::invalid_argument("the fit needs more sizes than it has parameters");
    }
    for (const SizeCost& s : sizes) {
        if (!(s.trialVariance > 0) || !(s.secondsPerTrial > 0) || !std::isfinite(s.trialVariance) ||
            !std::isfinite(s.secondsPerTrial)) {
            throw std::invalid_argument("each size needs a positive variance and cost");
        }
    }
    if (!(target > 0) || !std::isfinite(target)) {
        throw std::invalid_argument("the target error must be positive");
    }
    const auto floor = static_cast<double>(std::max<std::int64_t>(fewest, 1));
    // The shares: the fixed point of t_L ~ |w_L| sqrt(v_L / c_L), from equal trials.
    std::vector<double> share(sizes.size(), 1.0);
    for (int round = 0; round < 200; ++round) {
        const std::vector<double> w = interceptWeights(sizes, withCorrection, exponents, share);
        std::vector<double> next(sizes.size());
        double total = 0;
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            next[i] = std::abs(w[i]) * std::sqrt(sizes[i].trialVariance / sizes[i].secondsPerTrial);
            total += next[i];
        }
        double change = 0;
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            // A share of nothing would leave the fit without that point's weight.
            next[i] = std::max(next[i] / total, 1e-9);
            change = std::max(change, std::abs(next[i] - share[i]));
        }
        share = next;
        if (change < 1e-12) {
            break;
        }
    }
    // The scale that reaches the target, every size at `fewest` or more: the error falls as
    // the scale grows, so bisect on its logarithm.
    const auto at = [&](double scale) {
        std::vector<double> trials(sizes.size());
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            trials[i] = std::max(floor, std::ceil(scale * share[i]));
        }
        return trials;
    };
    double low = 1;
    double high = 1;
    while (interceptError(sizes, withCorrection, exponents, at(high)) > target) {
        low = high;
        high *= 2;
        if (high > 1e30) {
            throw std::invalid_argument("the target error is out of reach");
        }
    }
    for (int step = 0; step < 200 && high - low > 0.5; ++step) {
        const double middle = std::sqrt(low * high);
        (interceptError(sizes, withCorrection, exponents, at(middle)) > target ? low : high) =
            middle;
    }
    std::vector<std::int64_t> trials;
    trials.reserve(sizes.size());
    for (const double t : at(high)) {
        trials.push_back(t < 9.2e18 ? static_cast<std::int64_t>(t)
                                    : std::numeric_limits<std::int64_t>::max());
    }
    return trials;
}
