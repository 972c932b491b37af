#include "analysis/Fit.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <stdexcept>

namespace {

// The inverse of the symmetric positive matrix a (m x m), by Gauss-Jordan elimination with
// partial pivoting.
std::vector<std::vector<double>> inverse(std::vector<std::vector<double>> a) {
    const std::size_t m = a.size();
    std::vector<std::vector<double>> inv(m, std::vector<double>(m, 0.0));
    for (std::size_t i = 0; i < m; ++i) {
        inv[i][i] = 1;
    }
    for (std::size_t col = 0; col < m; ++col) {
        std::size_t pivot = col;
        for (std::size_t r = col + 1; r < m; ++r) {
            if (std::abs(a[r][col]) > std::abs(a[pivot][col])) {
                pivot = r;
            }
        }
        if (!(std::abs(a[pivot][col]) > 1e-13)) {
            throw std::invalid_argument("the points do not determine the fit's parameters");
        }
        std::swap(a[col], a[pivot]);
        std::swap(inv[col], inv[pivot]);
        const double scale = a[col][col];
        for (std::size_t c = 0; c < m; ++c) {
            a[col][c] /= scale;
            inv[col][c] /= scale;
        }
        for (std::size_t r = 0; r < m; ++r) {
            if (r != col && a[r][col] != 0) {
                const double factor = a[r][col];
                for (std::size_t c = 0; c < m; ++c) {
                    a[r][c] -= factor * a[col][c];
                    inv[r][c] -= factor * inv[col][c];
                }
            }
        }
    }
    return inv;
}

}  // namespace

LinearFit weightedFit(const std::vector<std::vector<double>>& rows, const std::vector<double>& y,
                      const std::vector<double>& sigma) {
    const std::size_t points = rows.size();
    const std::size_t m = points == 0 ? 0 : rows.front().size();
    if (m == 0 || points < m || y.size() != points || sigma.size() != points) {
        throw std::invalid_argument("a fit needs at least as many points as parameters");
    }
    // Each basis function scaled to at most 1 in size, so that the normal matrix stays well
    // conditioned when one is N^(-11/4) and another N^(-17/4).
    std::vector<double> scale(m, 0.0);
    for (const auto& row : rows) {
        for (std::size_t j = 0; j < m; ++j) {
            scale[j] = std::max(scale[j], std::abs(row[j]));
        }
    }
    for (double& s : scale) {
        s = s > 0 ? s : 1;
    }
    std::vector<std::vector<double>> normal(m, std::vector<double>(m, 0.0));
    std::vector<double> right(m, 0.0);
    for (std::size_t i = 0; i < points; ++i) {
        const double w = 1 / (sigma[i] * sigma[i]);
        for (std::size_t j = 0; j < m; ++j) {
            const double fj = rows[i][j] / scale[j];
            right[j] += w * fj * y[i];
            for (std::size_t k = 0; k < m; ++k) {
                normal[j][k] += w * fj * rows[i][k] / scale[k];
            }
        }
    }
    const std::vector<std::vector<double>> covariance = inverse(normal);
    LinearFit fit;
    for (std::size_t j = 0; j < m; ++j) {
        double c = 0;
        for (std::size_t k = 0; k < m; ++k) {
            c += covariance[j][k] * right[k];
        }
        fit.coefficients.push_back(c / scale[j]);
        fit.errors.push_back(std::sqrt(std::max(0.0, covariance[j][j])) / scale[j]);
    }
    for (std::size_t i = 0; i < points; ++i) {
        double at = 0;
        for (std::size_t j = 0; j < m; ++j) {
            at += fit.coefficients[j] * rows[i][j];
        }
        fit.residuals.push_back(y[i] - at);
        fit.chiSquare += (y[i] - at) * (y[i] - at) / (sigma[i] * sigma[i]);
    }
    fit.degreesOfFreedom = static_cast<int>(points - m);
    return fit;
}

LinearFit weightedLine(const std::vector<double>& x, const std::vector<double>& y,
                       const std::vector<double>& sigma) {
    std::vector<std::vector<double>> rows;
    rows.reserve(x.size());
    for (const double v : x) {
        rows.push_back({1.0, v});
    }
    return weightedFit(rows, y, sigma);
}
