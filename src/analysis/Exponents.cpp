#include "analysis/Exponents.h"

#include "analysis/Fit.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <stdexcept>

namespace {

std::optional<ExponentFit> logLogSlope(const std::vector<double>& x, const std::vector<double>& y,
                                       const std::vector<double>& sigma, std::int64_t from,
                                       std::int64_t to) {
    if (x.size() < 2) {
        return std::nullopt;
    }
    const LinearFit line = weightedLine(x, y, sigma);
    ExponentFit fit;
    fit.exponent = {line.coefficients[1], line.errors[1]};
    fit.chiSquare = line.chiSquare;
    fit.degreesOfFreedom = line.degreesOfFreedom;
    fit.from = from;
    fit.to = to;
    return fit;
}

struct Bin {
    std::int64_t from;
    std::int64_t to;
    double n;
    double sigma;
};

std::int64_t windowTop(const ClusterSnapshot& snapshot, const TauWindow& window) {
    if (window.to) {
        return *window.to;
    }
    return static_cast<std::int64_t>(std::floor(snapshot.largestMass.mean / 10));
}

// The bins wholly in [from, top] that hold clusters, in order of s.
std::vector<Bin> binsIn(const ClusterSnapshot& snapshot, std::int64_t from, std::int64_t top) {
    std::vector<Bin> bins;
    for (const SizeBin& bin : snapshot.bins) {
        if (bin.from >= from && bin.to <= top && bin.perSite.mean > 0 && bin.perSite.error > 0) {
            bins.push_back({bin.from, bin.to, bin.perSite.mean, bin.perSite.error});
        }
    }
    return bins;
}

// The model's forms at tau over each bin: s^(-tau), and with a correction s^(-tau-omega).
std::vector<std::vector<double>> forms(const std::vector<Bin>& bins, double tau,
                                       std::optional<double> omega) {
    std::vector<std::vector<double>> rows;
    rows.reserve(bins.size());
    for (const Bin& b : bins) {
        std::vector<double> row{meanPower(b.from, b.to, tau)};
        if (omega) {
            row.push_back(meanPower(b.from, b.to, tau + *omega));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

struct Profile {
    double chiSquare = 0;
    std::vector<double> linear;  // A, and with the correction A b
};

// The least chi-square at tau over the linear parameters.
std::optional<Profile> profileAt(const std::vector<Bin>& bins, double tau,
                                 std::optional<double> omega) {
    std::vector<double> y;
    std::vector<double> sigma;
    for (const Bin& b : bins) {
        y.push_back(b.n);
        sigma.push_back(b.sigma);
    }
    try {
        const LinearFit fit = weightedFit(forms(bins, tau, omega), y, sigma);
        return Profile{fit.chiSquare, fit.coefficients};
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
}

// tau is sought by a scan in steps over a range, then by golden sections about the least step:
// the plain fit about the slope on log-log scales, the corrected one within omega / 2 of the
// plain fit's tau. The corrected form has a second least chi-square, often the lower, at
// tau - omega, where A s^(-tau) is the correction and A b s^(-tau-omega) the power law: the
// range leaves it out.
constexpr double scanStep = 0.01;

struct PowerFit {
    Profile profile;
    Estimate tau;
    Estimate amplitude;  // b, with the correction
};

double leastOf(const std::function<double(double)>& chi, double a, double b) {
    const double ratio = (std::sqrt(5.0) - 1) / 2;
    double c = b - ratio * (b - a);
    double d = a + ratio * (b - a);
    double fc = chi(c);
    double fd = chi(d);
    for (int i = 0; i < 200 && b - a > 1e-13; ++i) {
        if (fc < fd) {
            b = d;
            d = c;
            fd = fc;
            c = b - ratio * (b - a);
            fc = chi(c);
        } else {
            a = c;
            c = d;
            fc = fd;
            d = a + ratio * (b - a);
            fd = chi(d);
        }
    }
    return (a + b) / 2;
}

std::optional<PowerFit> fitPower(const std::vector<Bin>& bins, std::optional<double> omega,
                                 double lowestTau, double highestTau) {
    const std::function<double(double)> chi = [&](double tau) {
        const auto p = profileAt(bins, tau, omega);
        return p ? p->chiSquare : std::numeric_limits<double>::infinity();
    };
    const int steps = static_cast<int>(std::lround((highestTau - lowestTau) / scanStep));
    int best = -1;
    double least = std::numeric_limits<double>::infinity();
    for (int k = 0; k <= steps; ++k) {
        const double c = chi(lowestTau + k * scanStep);
        if (c < least) {
            least = c;
            best = k;
        }
    }
    if (best <= 0 || best >= steps) {
        return std::nullopt;  // no least chi-square inside the range searched
    }
    const double tau =
        leastOf(chi, lowestTau + (best - 1) * scanStep, lowestTau + (best + 1) * scanStep);
    const auto profile = profileAt(bins, tau, omega);
    if (!profile || !(profile->linear[0] > 0)) {
        return std::nullopt;
    }
    // The errors from the fit linearised about its least chi-square: each bin's model
    // A (f + b g) differentiated by A, b and tau (f and g the forms; by tau numerically).
    const double amplitude = profile->linear[0];
    const double b = omega ? profile->linear[1] / amplitude : 0;
    const double h = 1e-5;
    const auto plus = forms(bins, tau + h, omega);
    const auto minus = forms(bins, tau - h, omega);
    const auto at = forms(bins, tau, omega);
    std::vector<std::vector<double>> rows;
    std::vector<double> residual;
    std::vector<double> sigma;
    for (std::size_t i = 0; i < bins.size(); ++i) {
        const double g = omega ? at[i][1] : 0;
        const double dg = omega ? (plus[i][1] - minus[i][1]) / (2 * h) : 0;
        const double df = (plus[i][0] - minus[i][0]) / (2 * h);
        std::vector<double> row{at[i][0] + b * g};
        if (omega) {
            row.push_back(amplitude * g);
        }
        row.push_back(amplitude * (df + b * dg));
        rows.push_back(std::move(row));
        residual.push_back(bins[i].n - amplitude * (at[i][0] + b * g));
        sigma.push_back(bins[i].sigma);
    }
    LinearFit linearised;
    try {
        linearised = weightedFit(rows, residual, sigma);
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
    PowerFit fit{*profile, {tau, linearised.errors.back()}, {}};
    if (omega) {
        fit.amplitude = {b, linearised.errors[1]};
    }
    return fit;
}

ExponentFit exponentOf(const PowerFit& power, const std::vector<Bin>& bins, int parameters) {
    ExponentFit fit;
    fit.exponent = power.tau;
    fit.chiSquare = power.profile.chiSquare;
    fit.degreesOfFreedom = static_cast<int>(bins.size()) - parameters;
    fit.from = bins.front().from;
    fit.to = bins.back().to;
    return fit;
}

double logLogTau(const std::vector<Bin>& bins) {
    std::vector<double> x;
    std::vector<double> y;
    std::vector<double> sigma;
    for (const Bin& b : bins) {
        x.push_back(0.5 *
                    (std::log(static_cast<double>(b.from)) + std::log(static_cast<double>(b.to))));
        y.push_back(std::log(b.n));
        sigma.push_back(b.sigma / b.n);
    }
    return -weightedLine(x, y, sigma).coefficients[1];
}

std::optional<ExponentFit> plainFit(const std::vector<Bin>& bins) {
    if (bins.size() < 3) {
        return std::nullopt;
    }
    const double slope = logLogTau(bins);
    const auto power = fitPower(bins, std::nullopt, slope - 0.1, slope + 0.1);
    if (!power) {
        return std::nullopt;
    }
    return exponentOf(*power, bins, 2);
}

}  // namespace

double meanPower(std::int64_t from, std::int64_t to, double x) {
    // The first terms summed; beyond them, with f(s) = s^(-x), the integral from a to `to`, the
    // ends' half terms and the Bernoulli terms: B2/2! (f'(to) - f'(a)), B4/4! of f''' and B6/6!
    // of the fifth derivative. The next is below 10^-14 of the sum once a passes 32.
    constexpr std::int64_t summed = 32;
    double sum = 0;
    std::int64_t s = from;
    for (; s <= to && s < from + summed; ++s) {
        sum += std::pow(static_cast<double>(s), -x);
    }
    if (s <= to) {
        const auto a = static_cast<double>(s);
        const auto b = static_cast<double>(to);
        const double fa = std::pow(a, -x);
        const double fb = std::pow(b, -x);
        // The integral of s^(-x) from a to b, stable near x = 1.
        const double y = 1 - x;
        const double logRatio = std::log(b / a);
        const double integral = y == 0 ? logRatio : std::pow(a, y) * std::expm1(y * logRatio) / y;
        const auto first = [&](double v, double fv) { return -x * fv / v; };
        const auto third = [&](double v, double fv) {
            return -x * (x + 1) * (x + 2) * fv / (v * v * v);
        };
        const auto fifth = [&](double v, double fv) {
            return third(v, fv) * (x + 3) * (x + 4) / (v * v);
        };
        sum += integral + (fa + fb) / 2 + (first(b, fb) - first(a, fa)) / 12 -
               (third(b, fb) - third(a, fa)) / 720 + (fifth(b, fb) - fifth(a, fa)) / 30240;
    }
    return sum / static_cast<double>(to - from + 1);
}

std::optional<ExponentFit> fitTau(const ClusterSnapshot& snapshot, const TauWindow& window) {
    return plainFit(
        binsIn(snapshot, window.from.value_or(tauSmallestSize), windowTop(snapshot, window)));
}

std::optional<CorrectedTauFit> fitTauCorrected(const ClusterSnapshot& snapshot,
                                               const TauWindow& window, double omega) {
    const std::vector<Bin> bins = binsIn(snapshot, window.from.value_or(tauCorrectedSmallestSize),
                                         windowTop(snapshot, window));
    if (bins.size() < 4) {
        return std::nullopt;
    }
    const auto plain = plainFit(bins);
    if (!plain) {
        return std::nullopt;
    }
    const double tau = plain->exponent.mean;
    const auto power = fitPower(bins, omega, tau - omega / 2, tau + omega / 2);
    if (!power) {
        return std::nullopt;
    }
    return CorrectedTauFit{exponentOf(*power, bins, 3), omega, power->amplitude};
}

std::vector<ExponentFit> tauByWindow(const ClusterSnapshot& snapshot, const TauWindow& window) {
    const std::vector<Bin> all = binsIn(snapshot, 1, windowTop(snapshot, window));
    std::vector<ExponentFit> fits;
    for (std::size_t first = 0; first + 3 <= all.size(); ++first) {
        if (const auto fit =
                plainFit({all.begin() + static_cast<std::ptrdiff_t>(first), all.end()})) {
            fits.push_back(*fit);
        }
    }
    return fits;
}

TauFits fitTaus(const ClusterSnapshot& snapshot, const TauWindow& window) {
    return {window, fitTau(snapshot, window), fitTauCorrected(snapshot, window),
            tauByWindow(snapshot, window)};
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
    return logLogSlope(x, y, sigma, from, to);
}
