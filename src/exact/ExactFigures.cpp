#include "exact/ExactFigures.h"

#include <algorithm>
#include <cmath>

ExactFigures exactFigures(const SpanningCounts& counts) {
    const auto cells = static_cast<int>(counts.spanning.size()) - 1;
    ExactFigures f;
    // E[K] = sum_k P(K > k) and E[K²] = sum_k (2k + 1) P(K > k), K in 1 .. cells.
    double mean = 0;
    double square = 0;
    for (int k = 0; k <= cells; ++k) {
        const double logChoose =
            std::lgamma(cells + 1.0) - std::lgamma(k + 1.0) - std::lgamma(cells - k + 1.0);
        const double given =
            counts.spanning[static_cast<std::size_t>(k)].toDouble() / std::exp(logChoose);
        f.spansGiven.push_back(given);
        if (k < cells) {
            mean += 1 - given;
            square += (2.0 * k + 1) * (1 - given);
        }
    }
    f.meanThreshold = mean / cells;
    f.stddev = std::sqrt(std::max(0.0, square - mean * mean)) / cells;
    return f;
}

std::vector<std::pair<double, double>> exactCurve(const ExactFigures& figures, int points) {
    std::vector<double> ps;
    ps.reserve(static_cast<std::size_t>(points));
    for (int i = 0; i < points; ++i) {
        ps.push_back(static_cast<double>(i) / (points - 1));
    }
    return exactCurve(figures, ps);
}

std::vector<std::pair<double, double>> exactCurve(const ExactFigures& figures,
                                                  const std::vector<double>& ps) {
    const auto cells = static_cast<int>(figures.spansGiven.size()) - 1;
    std::vector<std::pair<double, double>> curve;
    for (const double p : ps) {
        double r = 0;
        if (p >= 1) {
            r = figures.spansGiven.back();
        } else if (p > 0) {
            for (int k = 0; k <= cells; ++k) {
                const double logWeight = std::lgamma(cells + 1.0) - std::lgamma(k + 1.0) -
                                         std::lgamma(cells - k + 1.0) + k * std::log(p) +
                                         (cells - k) * std::log1p(-p);
                r += std::exp(logWeight) * figures.spansGiven[static_cast<std::size_t>(k)];
            }
        } else {
            r = figures.spansGiven.front();
        }
        curve.emplace_back(p, std::min(1.0, r));
    }
    return curve;
}
