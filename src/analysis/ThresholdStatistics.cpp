#include "analysis/ThresholdStatistics.h"

#include "engine/ThresholdTrials.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <sstream>

ThresholdSummary summarize(const std::vector<int>& counts, int n, std::int64_t elements) {
    ThresholdSummary summary;
    const double cells = elements > 0 ? static_cast<double>(elements) : static_cast<double>(n) * n;
    const auto trials = static_cast<double>(counts.size());
    if (counts.empty()) {
        return summary;
    }
    double sum = 0;
    for (const int c : counts) {
        sum += c / cells;
    }
    summary.mean = sum / trials;
    if (counts.size() > 1) {
        double squares = 0;
        for (const int c : counts) {
            const double d = c / cells - summary.mean;
            squares += d * d;
        }
        const double s = std::sqrt(squares / (trials - 1));
        const double half = 1.96 * s / std::sqrt(trials);
        summary.stddev = s;
        summary.ci95 = std::make_pair(summary.mean - half, summary.mean + half);
    }
    return summary;
}

namespace {

// Weights below this fraction of the largest cannot change a mean in double precision.
constexpr double negligible = 1e-18;

}  // namespace

BinomialWindow binomialWindow(std::int64_t cells, double p) {
    BinomialWindow window;
    if (p <= 0 || p >= 1) {
        window.first = p <= 0 ? 0 : cells;
        window.weights.assign(1, 1.0);
        return window;
    }
    const auto m = static_cast<double>(cells);
    const auto mode =
        std::min<std::int64_t>(cells, static_cast<std::int64_t>(std::floor((m + 1) * p)));
    const double logMode = std::lgamma(m + 1) - std::lgamma(static_cast<double>(mode) + 1) -
                           std::lgamma(m - static_cast<double>(mode) + 1) +
                           static_cast<double>(mode) * std::log(p) +
                           (m - static_cast<double>(mode)) * std::log1p(-p);
    const double top = std::exp(logMode);
    const double ratio = p / (1 - p);

    // Walk down to the lowest weight that matters, then up to the highest.
    std::int64_t low = mode;
    double w = top;
    while (low > 0) {
        const double next =
            w * static_cast<double>(low) / (m - static_cast<double>(low) + 1) / ratio;
        if (next < negligible * top) {
            break;
        }
        w = next;
        --low;
    }
    window.first = low;
    double total = 0;
    for (std::int64_t k = low; k <= cells; ++k) {
        window.weights.push_back(w);
        total += w;
        if (k > mode && w < negligible * top) {
            break;
        }
        w *= (m - static_cast<double>(k)) / static_cast<double>(k + 1) * ratio;
    }
    // The weights summed to 1 but for rounding and the negligible tails.
    for (double& weight : window.weights) {
        weight /= total;
    }
    return window;
}

double convolvedFraction(const std::vector<int>& sortedCounts, std::int64_t cells, double p) {
    const BinomialWindow window = binomialWindow(cells, p);
    const auto trials = static_cast<double>(sortedCounts.size());
    auto at = std::upper_bound(sortedCounts.begin(), sortedCounts.end(), window.first);
    double result = 0;
    for (std::size_t i = 0; i < window.weights.size(); ++i) {
        const std::int64_t k = window.first + static_cast<std::int64_t>(i);
        while (at != sortedCounts.end() && *at <= k) {
            ++at;
        }
        result += window.weights[i] * static_cast<double>(at - sortedCounts.begin()) / trials;
    }
    return result;
}

std::vector<std::pair<double, double>> spanningCurve(const std::vector<int>& counts, int n,
                                                     int points, const std::atomic<bool>* cancel,
                                                     std::int64_t elements) {
    std::vector<int> sorted = counts;
    std::sort(sorted.begin(), sorted.end());
    const std::int64_t cells = elements > 0 ? elements : static_cast<std::int64_t>(n) * n;
    std::vector<std::pair<double, double>> curve;
    curve.reserve(static_cast<std::size_t>(points));
    for (int i = 0; i < points; ++i) {
        if (cancel != nullptr && *cancel) {
            throw TrialsCancelled();
        }
        const double p = static_cast<double>(i) / (points - 1);
        curve.emplace_back(p, convolvedFraction(sorted, cells, p));
    }
    return curve;
}

std::string fixedDecimals(double v, int decimals) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(decimals) << v;
    return text.str();
}
