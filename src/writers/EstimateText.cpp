#include "writers/EstimateText.h"

#include "analysis/ThresholdStatistics.h"

#include <cmath>
#include <iomanip>
#include <sstream>

namespace {

std::string signedDecimals(double v, int decimals) {
    return (v >= 0 ? "+" : "") + fixedDecimals(v, decimals);
}

std::string degrees(int dof) {
    return std::to_string(dof) + (dof == 1 ? " degree" : " degrees") + " of freedom";
}

// A power of N as a fraction where it is one of a small denominator (-11/4), else in decimals.
std::string power(double x) {
    for (int q = 1; q <= 12; ++q) {
        const double p = std::round(x * q);
        if (std::abs(x * q - p) < 1e-9) {
            const auto whole = static_cast<long long>(p);
            return std::to_string(whole) + (q == 1 ? "" : "/" + std::to_string(q));
        }
    }
    return fixedDecimals(x, 4);
}

std::string chiText(const CrossingFit& fit) {
    return (fit.chiSquare ? fixedDecimals(*fit.chiSquare, 2) : std::string("none")) + " for " +
           degrees(fit.degreesOfFreedom);
}

}  // namespace

EstimateText estimateText(const ThresholdEstimate& e) {
    EstimateText text;
    if (!e.sizeCrossings) {
        text.heading.push_back(
            "p_c from the crossings of R_e,N(p) = " + fixedDecimals(e.target, 9) +
            ", extrapolated as p(N) = p_c + a N^(" + power(e.exponents.leading()) + ")" +
            (e.withCorrection ? " + b N^(" + power(e.exponents.correction()) + ")" : "") +
            ", weighted by the crossings' errors");
    } else {
        text.heading.emplace_back(
            "p_c from the crossings of R_e,N(p) and R_e of the next size, extrapolated as");
        text.heading.push_back("p(N) = p_c + a N^(" + power(e.exponents.leading()) +
                               ") (with the sizes' ratio's factor)");
    }
    for (std::size_t i = 0; i < e.crossings.size(); ++i) {
        const auto& [n, c] = e.crossings[i];
        std::vector<std::string> row = {std::to_string(n), fixedDecimals(c.mean, 8),
                                        fixedDecimals(c.error, 8)};
        // The fit of successive sizes' crossings keeps no residuals.
        if (i < e.residuals.size()) {
            const double residual = e.residuals[i];
            row.push_back(signedDecimals(residual, 8));
            row.push_back(c.error > 0 ? signedDecimals(residual / c.error, 2) : std::string("-"));
        }
        text.rows.push_back(std::move(row));
    }
    const auto line = [&text](std::string label, std::string value, std::size_t width = 19) {
        text.lines.push_back({std::move(label), std::move(value), width});
    };
    // Each value to the place of its error's second digit.
    const int place = errorDecimals(e.pc.error, 8);
    line("p_c estimate",
         withError(e.pc, 8) + " (jackknife, " + std::to_string(e.groups) + " groups of trials)");
    if (!e.sizeCrossings) {
        line("chi-square", chiText(e) + "; the fit's own error " +
                               fixedDecimals(*e.fitError, errorDecimals(*e.fitError, 8)));
    }
    if (e.correction) {
        line("correction b", signedDecimals(*e.correction, 4));
    }
    const double distance = e.pc.mean - e.known;
    std::ostringstream known;
    known << std::setprecision(12) << e.known;
    std::string fromKnown =
        (distance >= 0 ? "+" : "") + fixedDecimals(distance, place) + " (" + known.str() + ")";
    if (e.pc.error > 0) {
        fromKnown += ", " + fixedDecimals(std::abs(distance) / e.pc.error, 1) + " standard errors";
    }
    line("from the known", fromKnown);
    for (const CrossingFit& check : e.checks) {
        line("check from " + check.observable,
             withError(check.pc, 8) + " (" + check.observable + ",N(p) = " +
                 fixedDecimals(check.target, 9) + "; chi-square " + chiText(check) + ")",
             18);
    }
    if (e.sizeCheck) {
        const CrossingFit& s = *e.sizeCheck;
        line("check from sizes",
             withError(s.pc, 8) + " (R_e,N(p) = R_e,N'(p) of successive sizes, p(N) = p_c + a N^(" +
                 power(e.exponents.leading()) + ") with the ratio's factor; " +
                 degrees(s.degreesOfFreedom) + ")",
             18);
    }
    if (e.warning) {
        line("warning", *e.warning);
    }
    return text;
}

int pDecimals(const std::vector<double>& asked) {
    int decimals = 6;
    for (const double p : asked) {
        while (decimals < 12) {
            const double scale = std::pow(10.0, decimals);
            if (std::abs(std::round(p * scale) / scale - p) <= 1e-13) {
                break;
            }
            ++decimals;
        }
    }
    return decimals;
}
