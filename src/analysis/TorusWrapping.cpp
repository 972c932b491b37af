#include "analysis/TorusWrapping.h"

#include <cmath>
#include <numeric>
#include <stdexcept>

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double coupling = 2.0 / 3.0;  // g of percolation's Coulomb gas

// |eta(tau)|^2 = |q|^(1/12) prod |1 - q^k|^2, q = exp(2 pi i tau), to double precision.
double etaSquared(std::complex<double> tau) {
    const std::complex<double> q = std::exp(std::complex<double>(0, 2 * pi) * tau);
    std::complex<double> power = q;
    double product = 1;
    for (int k = 1; k < 100000 && std::abs(power) > 1e-18; ++k) {
        product *= std::norm(1.0 - power);
        power *= q;
    }
    return std::pow(std::abs(q), 1.0 / 12) * product;
}

}  // namespace

TorusWrapping torusWrapping(std::complex<double> tau) {
    const double height = tau.imag();
    if (!(height >= 0.05 && height <= 20) || !std::isfinite(tau.real())) {
        throw std::invalid_argument("torusWrapping: Im tau must be from 0.05 to 20");
    }
    const double scale = std::sqrt(coupling / height) / etaSquared(tau);
    // exp(-pi g |w|^2 / Im tau) below e^-42 = 6e-19 of the first term beyond |w| = reach; the
    // box below holds every w within it, and some beyond.
    const double reach = std::sqrt(42 * height / (pi * coupling)) + 1;
    const auto z = [&](std::complex<double> w) {
        return scale * std::exp(-pi * coupling * std::norm(w) / height);
    };
    TorusWrapping r;
    double crossSum = scale;  // the term of (0, 0)
    // Every displacement m + n tau within reach once: n bounded by |n| Im tau <= |w|, and m
    // around -n Re tau.
    const int rows = static_cast<int>(std::ceil(reach / height));
    for (int n = -rows; n <= rows; ++n) {
        const double centre = -n * tau.real();
        for (int m = static_cast<int>(std::floor(centre - reach));
             m <= static_cast<int>(std::ceil(centre + reach)); ++m) {
            if (m == 0 && n == 0) {
                continue;
            }
            const std::complex<double> w = static_cast<double>(m) + static_cast<double>(n) * tau;
            const int j = std::gcd(m, n);  // positive; w = j (a + b tau) in class (a, b)
            const double term = z(w);
            crossSum += term * std::cos(pi * j);
            // Each class (a, b) is met as (a, b) and (-a, -b): j and -j, whose terms are equal.
            const double weight = term * (std::cos(2 * pi * j / 3) - std::cos(pi * j));
            const int a = m / j;
            const int b = n / j;
            if (a != 0) {
                r.horizontal += weight;
            }
            if (b != 0) {
                r.vertical += weight;
            }
            if (a != 0 && b != 0) {
                r.both += weight;
            }
            if (b == 0) {
                r.horizontalOnly += weight;
            }
        }
    }
    r.cross = crossSum / 2;
    r.either = 1 - r.cross;
    r.horizontal += r.cross;
    r.vertical += r.cross;
    r.both += r.cross;
    return r;
}

std::optional<std::complex<double>> torusShape(LatticeKind lattice) {
    switch (lattice) {
    case LatticeKind::square:
        return std::complex<double>(0, 1);
    case LatticeKind::triangular:
        return std::complex<double>(-0.5, std::sqrt(3.0) / 2);
    case LatticeKind::honeycomb:
        return std::complex<double>(0, std::sqrt(3.0));
    case LatticeKind::cubic:
        break;
    }
    return std::nullopt;
}
