#include "analysis/Exponents.h"

#include "analysis/Fit.h"

#include <algorithm>
#include <cmath>

namespace {

std::optional<ExponentFit> logLogSlope(const std::vector<double>& x, const std::vector<double>& y,
                                       const std::vector<double>& sigma, double sign,
                                       std::int64_t from, std::int64_t to) {
    if (x.size() < 2) {
        return std::nullopt;
    }
    const LinearFit line = weightedLine(x, y, sigma);
    ExponentFit fit;
    fit.exponent = {sign * line.coefficients[1], line.errors[1]};
    fit.chiSquare = line.chiSquare;
    fit.degreesOfFreedom = line.degreesOfFreedom;
    fit.from = from;
    fit.to = to;
    return fit;
}

}  // namespace

std::optional<ExponentFit> fitTau(const ClusterSnapshot& snapshot) {
    const double cutoff = snapshot.largestMass.mean / 10;
    std::vector<double> x;
    std::vector<double> y;
    std::vector<double> sigma;
    std::int64_t from = 0;
    std::int64_t to = 0;
    for (const SizeBin& bin : snapshot.bins) {
        const double n = bin.perSite.mean;
        if (bin.from < tauSmallestSize || static_cast<double>(bin.to) > cutoff || !(n > 0) ||
            !(bin.perSite.error > 0)) {
            continue;
        }
        from = from == 0 ? bin.from : from;
        to = bin.to;
        x.push_back(0.5 * (std::log(static_cast<double>(bin.from)) +
                           std::log(static_cast<double>(bin.to))));
        y.push_back(std::log(n));
        sigma.push_back(bin.perSite.error / n);
    }
    if (x.size() < 3) {
        return std::nullopt;
    }
    return logLogSlope(x, y, sigma, -1, from, to);
}

std::optional<ExponentFit> fitFractalDimension(
    const std::vector<std::pair<int, Estimate>>& masses) {
    std::vector<double> x;
    std::vector<double> y;
    std::vector<double> sigma;
    int from = 0;
    int to = 0;
    for (const auto& [n, mass] : masses) {
        if (!(mass.mean > 0) || !(mass.error > 0)) {
            return std::nullopt;
        }
        from = from == 0 ? n : std::min(from, n);
        to = std::max(to, n);
        x.push_back(std::log(static_cast<double>(n)));
        y.push_back(std::log(mass.mean));
        sigma.push_back(mass.error / mass.mean);
    }
    std::vector<double> distinct = x;
    std::sort(distinct.begin(), distinct.end());
    if (std::unique(distinct.begin(), distinct.end()) - distinct.begin() < 2) {
        return std::nullopt;
    }
    return logLogSlope(x, y, sigma, 1, from, to);
}
