#include "explorer/ThresholdStatistics.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <sstream>

ThresholdSummary summarize(const std::vector<int>& counts, int n) {
    ThresholdSummary summary;
    const double cells = static_cast<double>(n) * n;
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

// Weights below this fraction of the largest cannot change R(p) in double precision.
constexpr double negligible = 1e-18;

// sum_k B(cells, k, p) F(k), with F read from the sorted counts.
double convolve(const std::vector<int>& sorted, std::int64_t cells, double p) {
    const auto trials = static_cast<double>(sorted.size());
    auto fractionAtMost = [&](std::int64_t k) {
        return static_cast<double>(std::upper_bound(sorted.begin(), sorted.end(), k) -
                                   sorted.begin()) /
               trials;
    };
    if (p <= 0) {
        return fractionAtMost(0);
    }
    if (p >= 1) {
        return fractionAtMost(cells);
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

    // Walk down to the lowest weight that matters, then sweep up adding weight * F(k), with F
    // advanced by a pointer into the sorted counts.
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
    auto at = std::upper_bound(sorted.begin(), sorted.end(), low);
    double total = 0;
    double weighted = 0;
    for (std::int64_t k = low; k <= cells; ++k) {
        while (at != sorted.end() && *at <= k) {
            ++at;
        }
        total += w;
        weighted += w * static_cast<double>(at - sorted.begin()) / trials;
        if (k > mode && w < negligible * top) {
            break;
        }
        w *= (m - static_cast<double>(k)) / static_cast<double>(k + 1) * ratio;
    }
    // The weights summed to 1 but for rounding and the negligible tails.
    return weighted / total;
}

}  // namespace

std::vector<std::pair<double, double>> spanningCurve(const std::vector<int>& counts, int n,
                                                     int points) {
    std::vector<int> sorted = counts;
    std::sort(sorted.begin(), sorted.end());
    const std::int64_t cells = static_cast<std::int64_t>(n) * n;
    std::vector<std::pair<double, double>> curve;
    curve.reserve(static_cast<std::size_t>(points));
    for (int i = 0; i < points; ++i) {
        const double p = static_cast<double>(i) / (points - 1);
        curve.emplace_back(p, convolve(sorted, cells, p));
    }
    return curve;
}

std::string fixedDecimals(double v, int decimals) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(decimals) << v;
    return text.str();
}
