#include "writers/ClusterWriter.h"

#include "analysis/ThresholdStatistics.h"

#include <cmath>
#include <cstdio>
#include <iomanip>
#include <ostream>
#include <string>

namespace stats {

namespace {

// n_s spans many decades: three significant digits in scientific notation.
std::string scientific(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3e", v);
    return text;
}

nlohmann::ordered_json orNull(bool known, double v) {
    return known ? nlohmann::ordered_json(v) : nlohmann::ordered_json(nullptr);
}

nlohmann::ordered_json fitJson(const ExponentFit& fit) {
    return {{"value", fit.exponent.mean},
            {"error", fit.exponent.error},
            {"chi_square", fit.chiSquare},
            {"degrees_of_freedom", fit.degreesOfFreedom},
            {"from", fit.from},
            {"to", fit.to}};
}

std::string degrees(int dof) {
    return std::to_string(dof) + (dof == 1 ? " degree" : " degrees") + " of freedom";
}

// A fit with no degree of freedom passes through its points: its chi-square says nothing.
std::string fitText(const ExponentFit& fit) {
    const std::string chi =
        fit.degreesOfFreedom > 0 ? fixedDecimals(fit.chiSquare, 2) : std::string("none");
    return withError(fit.exponent, 4) + " (chi-square " + chi + " for " +
           degrees(fit.degreesOfFreedom) + ")";
}

std::string windowText(const TauWindow& window, std::int64_t from) {
    return "s = " + std::to_string(window.from.value_or(from)) + " to " +
           (window.to ? std::to_string(*window.to) : std::string("a tenth of the largest cluster"));
}

void writeTauText(std::ostream& out, const TauFits& tau) {
    if (tau.plain) {
        out << "tau                " << fitText(*tau.plain) << ", s from " << tau.plain->from
            << " to " << tau.plain->to << "; 187/91 = " << fixedDecimals(exactTau, 4) << '\n';
    } else {
        out << "tau                not available (fewer than three bins from "
            << windowText(tau.window, tauSmallestSize) << ")\n";
    }
    if (tau.corrected) {
        const CorrectedTauFit& c = *tau.corrected;
        out << "tau, corrected     " << fitText(c.fit) << ", s from " << c.fit.from << " to "
            << c.fit.to << ", b = " << withError(c.amplitude, 3) << "\n"
            << "                   n_s ~ s^-tau (1 + b s^-Omega), Omega = "
            << (std::abs(c.omega - tauCorrectionExponent) < 1e-15 ? "72/91 (2-D) = " : "")
            << fixedDecimals(c.omega, 4) << '\n';
    } else {
        out << "tau, corrected     not available (fewer than four bins from "
            << windowText(tau.window, tauCorrectedSmallestSize) << ")\n";
    }
    if (tau.byWindow.empty()) {
        return;
    }
    out << "tau by window      the plain fit from each bin to the window's last s: its drift\n"
           "                   with s is the corrections' bias\n"
           "   s from        to  tau                  chi-square  d.o.f.\n";
    for (const ExponentFit& fit : tau.byWindow) {
        out << std::right << std::setw(9) << fit.from << std::setw(10) << fit.to << "  "
            << std::left << std::setw(21) << withError(fit.exponent, 4) << std::right
            << std::setw(10) << fixedDecimals(fit.chiSquare, 2) << std::setw(8)
            << fit.degreesOfFreedom << '\n';
    }
}

nlohmann::ordered_json correctedJson(const CorrectedTauFit& c) {
    nlohmann::ordered_json j = fitJson(c.fit);
    j["omega"] = c.omega;
    j["b"] = c.amplitude.mean;
    j["b_error"] = c.amplitude.error;
    return j;
}

}  // namespace

void writeClusterText(std::ostream& out, const SizeRun& run) {
    for (std::size_t i = 0; i < run.clusters.size(); ++i) {
        const ClusterSnapshot& c = run.clusters[i];
        out << "\ncluster sizes at p = " << fixedDecimals(c.p, 6)
            << (c.radii ? " (open boundaries" : " (the torus, where radii are not measured")
            << ", a snapshot a trial)\n";
        const auto radius = [&](double v) {
            return c.radii ? fixedDecimals(v, 3) : std::string("-");
        };
        out << "   s from        to   n_s per site      error   mean R_g      error    clusters\n";
        for (const SizeBin& bin : c.bins) {
            out << std::right << std::setw(9) << bin.from << std::setw(10) << bin.to
                << std::setw(15) << scientific(bin.perSite.mean) << std::setw(11)
                << scientific(bin.perSite.error) << std::setw(11) << radius(bin.radius.mean)
                << std::setw(11) << radius(bin.radius.error) << std::setw(12) << bin.clusters
                << '\n';
        }
        out << "largest cluster    " << withError(c.largestMass, 2) << " sites";
        if (c.radii) {
            out << ", radius of gyration " << withError(c.largestRadius, 3);
        }
        out << '\n';
        writeTauText(out, run.tau[i]);
    }
}

void writeFractalDimensionText(std::ostream& out, const ExponentFit& fit) {
    out << "\nfractal dimension  " << fitText(fit)
        << ", from the largest cluster's mass at N = " << fit.from << " to " << fit.to
        << "; 91/48 = " << fixedDecimals(exactFractalDimension, 4) << '\n';
}

nlohmann::ordered_json clusterJson(const SizeRun& run) {
    nlohmann::ordered_json all = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < run.clusters.size(); ++i) {
        const ClusterSnapshot& c = run.clusters[i];
        nlohmann::ordered_json bins = nlohmann::ordered_json::array();
        for (const SizeBin& bin : c.bins) {
            bins.push_back({{"from", bin.from},
                            {"to", bin.to},
                            {"n_s", bin.perSite.mean},
                            {"n_s_error", bin.perSite.error},
                            {"radius_of_gyration", orNull(c.radii, bin.radius.mean)},
                            {"radius_of_gyration_error", orNull(c.radii, bin.radius.error)},
                            {"clusters", bin.clusters}});
        }
        nlohmann::ordered_json j;
        j["p"] = c.p;
        j["bins"] = bins;
        j["largest_mass"] = c.largestMass.mean;
        j["largest_mass_error"] = c.largestMass.error;
        j["largest_radius_of_gyration"] = orNull(c.radii, c.largestRadius.mean);
        j["largest_radius_of_gyration_error"] = orNull(c.radii, c.largestRadius.error);
        const TauFits& tau = run.tau[i];
        j["tau"] = tau.plain ? fitJson(*tau.plain) : nlohmann::ordered_json(nullptr);
        j["tau_corrected"] =
            tau.corrected ? correctedJson(*tau.corrected) : nlohmann::ordered_json(nullptr);
        nlohmann::ordered_json windows = nlohmann::ordered_json::array();
        for (const ExponentFit& fit : tau.byWindow) {
            windows.push_back(fitJson(fit));
        }
        j["tau_by_window"] = windows;
        all.push_back(j);
    }
    return all;
}

nlohmann::ordered_json fractalDimensionJson(const ExponentFit& fit) {
    return fitJson(fit);
}

}  // namespace stats
