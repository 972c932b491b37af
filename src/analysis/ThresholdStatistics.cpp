#include "analysis/ThresholdStatistics.h"

#include "engine/ThresholdTrials.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <sstream>

ThresholdSummary summarize(const CountHistogram& counts, int n, std::int64_t elements) {
    ThresholdSummary summary;
    const double cells = elements > 0 ? static_cast<double>(elements) : static_cast<double>(n) * n;
    const auto trials = static_cast<double>(counts.trials());
    if (counts.empty()) {
        return summary;
    }
    // The counts' sum is a whole number, exact in a long double far past any run's trials.
    long double sum = 0;
    for (const auto& [c, times] : counts.entries()) {
        sum += static_cast<long double>(times) * c;
    }
    summary.mean = static_cast<double>(sum / (static_cast<long double>(trials) * cells));
    if (counts.trials() > 1) {
        double squares = 0;
        for (const auto& [c, times] : counts.entries()) {
            const double d = c / cells - summary.mean;
            squares += static_cast<double>(times) * d * d;
        }
        const double s = std::sqrt(squares / (trials - 1));
        const double half = 1.96 * s / std::sqrt(trials);
        summary.stddev = s;
        summary.ci95 = std::make_pair(summary.mean - half, summary.mean + half);
    }
    return summary;
}

ThresholdSummary summarize(const std::vector<int>& counts, int n, std::int64_t elements) {
    return summarize(CountHistogram(counts), n, elements);
}

namespace {

double convolvedFraction(const CountHistogram& counts, const BinomialWindow& window) {
    const auto trials = static_cast<double>(counts.trials());
    AtMost below(counts);
    double result = 0;
    for (std::size_t i = 0; i < window.weights.size(); ++i) {
        const std::int64_t k = window.first + static_cast<std::int64_t>(i);
        result += window.weights[i] * static_cast<double>(below(k)) / trials;
    }
    // The weights sum to 1 only up to rounding: a fraction every trial reached came out as
    // 1 + 2e-16 at about one p in ten.
    return std::min(result, 1.0);
}

// The sum over the trials of (tail(c_t) - mean)^2, tail(c) = sum_{k >= c} of the window's
// weights; trials of one count share a tail, so the walk is over the window, not the trials.
double squaredDeviations(const CountHistogram& counts, const BinomialWindow& window, double mean) {
    const std::vector<double>& w = window.weights;
    std::vector<double> tail(w.size() + 1, 0.0);  // summed from the top, where tails are small
    for (std::size_t i = w.size(); i-- > 0;) {
        tail[i] = tail[i + 1] + w[i];
    }
    AtMost atMost(counts);
    std::int64_t below = atMost(window.first);
    const double whole = tail[0] - mean;
    double squares = static_cast<double>(below) * whole * whole;
    for (std::size_t i = 1; i < w.size(); ++i) {
        const std::int64_t upTo = atMost(window.first + static_cast<std::int64_t>(i));
        const double d = tail[i] - mean;
        squares += static_cast<double>(upTo - below) * d * d;
        below = upTo;
    }
    squares += static_cast<double>(counts.trials() - below) * mean * mean;
    return squares;
}

}  // namespace

double convolvedFraction(const CountHistogram& counts, std::int64_t cells, double p) {
    return convolvedFraction(counts, binomialWindow(cells, p));
}

double convolvedFraction(const std::vector<int>& sortedCounts, std::int64_t cells, double p) {
    return convolvedFraction(CountHistogram(sortedCounts), cells, p);
}

Estimate convolvedEstimate(const CountHistogram& counts, std::int64_t cells, double p) {
    const BinomialWindow window = binomialWindow(cells, p);
    Estimate e{convolvedFraction(counts, window), 0};
    const auto trials = static_cast<double>(counts.trials());
    if (counts.trials() > 1) {
        e.error = std::sqrt(squaredDeviations(counts, window, e.mean) / (trials - 1) / trials);
    }
    return e;
}

Estimate convolvedEstimate(const std::vector<int>& sortedCounts, std::int64_t cells, double p) {
    return convolvedEstimate(CountHistogram(sortedCounts), cells, p);
}

std::vector<Estimate> convolvedCurve(const CountHistogram& counts, std::int64_t cells,
                                     const std::vector<double>& ps,
                                     const std::atomic<bool>* cancel) {
    std::vector<Estimate> curve;
    curve.reserve(ps.size());
    for (const double p : ps) {
        if (cancel != nullptr && *cancel) {
            throw TrialsCancelled();
        }
        curve.push_back(convolvedEstimate(counts, cells, p));
    }
    return curve;
}

std::vector<Estimate> convolvedCurve(const std::vector<int>& sortedCounts, std::int64_t cells,
                                     const std::vector<double>& ps,
                                     const std::atomic<bool>* cancel) {
    return convolvedCurve(CountHistogram(sortedCounts), cells, ps, cancel);
}

std::vector<std::pair<double, double>> spanningCurve(const std::vector<int>& counts, int n,
                                                     int points, const std::atomic<bool>* cancel,
                                                     std::int64_t elements) {
    const CountHistogram histogram(counts);
    const std::int64_t cells = elements > 0 ? elements : static_cast<std::int64_t>(n) * n;
    std::vector<std::pair<double, double>> curve;
    curve.reserve(static_cast<std::size_t>(points));
    for (int i = 0; i < points; ++i) {
        if (cancel != nullptr && *cancel) {
            throw TrialsCancelled();
        }
        const double p = static_cast<double>(i) / (points - 1);
        curve.emplace_back(p, convolvedFraction(histogram, cells, p));
    }
    return curve;
}

std::string fixedDecimals(double v, int decimals) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(decimals) << v;
    return text.str();
}

int errorDecimals(double error, int otherwise) {
    if (!(error > 0) || !std::isfinite(error)) {
        return otherwise;
    }
    int decimals = 1 - static_cast<int>(std::floor(std::log10(error)));
    // 0.00996 rounds to 0.010 at four decimals: three digits, so one decimal fewer.
    if (std::round(error * std::pow(10.0, decimals)) >= 100) {
        --decimals;
    }
    return std::max(decimals, 0);
}

std::string withError(const Estimate& v, int otherwise) {
    const int decimals = errorDecimals(v.error, otherwise);
    return fixedDecimals(v.mean, decimals) + " +- " + fixedDecimals(v.error, decimals);
}

int meanDecimals(const ThresholdSummary& summary) {
    if (!summary.ci95) {
        return 6;
    }
    return errorDecimals((summary.ci95->second - summary.ci95->first) / (2 * 1.96));
}
