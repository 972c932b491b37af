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

double convolvedFraction(const std::vector<int>& sortedCounts, const BinomialWindow& window) {
    const auto trials = static_cast<double>(sortedCounts.size());
    auto at = std::upper_bound(sortedCounts.begin(), sortedCounts.end(), window.first);
    double result = 0;
    for (std::size_t i = 0; i < window.weights.size(); ++i) {
        const std::int64_t k = window.first + static_cast<std::int64_t>(i);
        at = firstAbove(at, sortedCounts.end(), k);
        result += window.weights[i] * static_cast<double>(at - sortedCounts.begin()) / trials;
    }
    return result;
}

// The sum over the trials of (tail(c_t) - mean)^2, tail(c) = sum_{k >= c} of the window's
// weights; trials of one count share a tail, so the walk is over the window, not the trials.
double squaredDeviations(const std::vector<int>& sortedCounts, const BinomialWindow& window,
                         double mean) {
    const std::vector<double>& w = window.weights;
    std::vector<double> tail(w.size() + 1, 0.0);  // summed from the top, where tails are small
    for (std::size_t i = w.size(); i-- > 0;) {
        tail[i] = tail[i + 1] + w[i];
    }
    const auto begin = sortedCounts.begin();
    auto below = std::upper_bound(begin, sortedCounts.end(), window.first);
    const double whole = tail[0] - mean;
    double squares = static_cast<double>(below - begin) * whole * whole;
    for (std::size_t i = 1; i < w.size(); ++i) {
        const std::int64_t k = window.first + static_cast<std::int64_t>(i);
        const auto upTo = std::upper_bound(below, sortedCounts.end(), k);
        const double d = tail[i] - mean;
        squares += static_cast<double>(upTo - below) * d * d;
        below = upTo;
    }
    squares += static_cast<double>(sortedCounts.end() - below) * mean * mean;
    return squares;
}

}  // namespace

double convolvedFraction(const std::vector<int>& sortedCounts, std::int64_t cells, double p) {
    return convolvedFraction(sortedCounts, binomialWindow(cells, p));
}

Estimate convolvedEstimate(const std::vector<int>& sortedCounts, std::int64_t cells, double p) {
    const BinomialWindow window = binomialWindow(cells, p);
    Estimate e{convolvedFraction(sortedCounts, window), 0};
    const auto trials = static_cast<double>(sortedCounts.size());
    if (sortedCounts.size() > 1) {
        e.error =
            std::sqrt(squaredDeviations(sortedCounts, window, e.mean) / (trials - 1) / trials);
    }
    return e;
}

std::vector<Estimate> convolvedCurve(const std::vector<int>& sortedCounts, std::int64_t cells,
                                     const std::vector<double>& ps,
                                     const std::atomic<bool>* cancel) {
    std::vector<Estimate> curve;
    curve.reserve(ps.size());
    for (const double p : ps) {
        if (cancel != nullptr && *cancel) {
            throw TrialsCancelled();
        }
        curve.push_back(convolvedEstimate(sortedCounts, cells, p));
    }
    return curve;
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
