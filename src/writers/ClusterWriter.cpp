#include "writers/ClusterWriter.h"

#include "analysis/ThresholdStatistics.h"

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

std::string fitText(const ExponentFit& fit) {
    return fixedDecimals(fit.exponent.mean, 4) + " +- " + fixedDecimals(fit.exponent.error, 4) +
           " (chi-square " + fixedDecimals(fit.chiSquare, 2) + " for " +
           std::to_string(fit.degreesOfFreedom) + " degrees of freedom)";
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
        out << "largest cluster    " << fixedDecimals(c.largestMass.mean, 2) << " +- "
            << fixedDecimals(c.largestMass.error, 2) << " sites";
        if (c.radii) {
            out << ", radius of gyration " << fixedDecimals(c.largestRadius.mean, 3) << " +- "
                << fixedDecimals(c.largestRadius.error, 3);
        }
        out << '\n';
        const std::optional<ExponentFit>& tau = run.tau[i];
        if (tau) {
            out << "tau                " << fitText(*tau) << ", s from " << tau->from << " to "
                << tau->to << "; 187/91 = " << fixedDecimals(exactTau, 4) << '\n';
        } else {
            out << "tau                not available (fewer than three bins from s = "
                << tauSmallestSize << " to a tenth of the largest cluster)\n";
        }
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
        j["tau"] = run.tau[i] ? fitJson(*run.tau[i]) : nlohmann::ordered_json(nullptr);
        all.push_back(j);
    }
    return all;
}

nlohmann::ordered_json fractalDimensionJson(const ExponentFit& fit) {
    return fitJson(fit);
}

}  // namespace stats
