#include "base/Binomial.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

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

std::vector<double> evenGrid(int points) {
    std::vector<double> ps;
    ps.reserve(static_cast<std::size_t>(points));
    for (int i = 0; i < points; ++i) {
        ps.push_back(static_cast<double>(i) / (points - 1));
    }
    return ps;
}
