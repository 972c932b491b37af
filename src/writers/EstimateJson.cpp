#include "writers/EstimateJson.h"

namespace {

template <typename T>
nlohmann::ordered_json orNull(const std::optional<T>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

nlohmann::ordered_json crossingsJson(const CrossingFit& fit) {
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < fit.crossings.size(); ++i) {
        const auto& [n, c] = fit.crossings[i];
        // The fit of successive sizes' crossings keeps no residuals.
        rows.push_back(
            {{"n", n},
             {"p", c.mean},
             {"error", c.error},
             {"residual", i < fit.residuals.size() ? nlohmann::ordered_json(fit.residuals[i])
                                                   : nlohmann::ordered_json(nullptr)}});
    }
    return rows;
}

}  // namespace

nlohmann::ordered_json estimateJson(const ThresholdEstimate& e) {
    nlohmann::ordered_json j;
    // Crossings of successive sizes have no target R: null.
    j["target"] =
        e.sizeCrossings ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(e.target);
    j["exponent"] = e.exponents.leading();
    j["nu"] = 1 / e.exponents.inverseNu;
    j["omega"] = e.exponents.omega;
    j["crossings"] = crossingsJson(e);
    j["p_c"] = e.pc.mean;
    j["error"] = e.pc.error;
    j["groups"] = e.groups;
    j["fit_error"] = orNull(e.fitError);
    j["chi_square"] = orNull(e.chiSquare);
    j["degrees_of_freedom"] = e.degreesOfFreedom;
    j["slope"] = orNull(e.slope);
    if (e.withCorrection) {
        j["correction_exponent"] = e.exponents.correction();
        j["correction"] = orNull(e.correction);
    }
    j["checks"] = nlohmann::ordered_json::array();
    for (const CrossingFit& check : e.checks) {
        j["checks"].push_back({{"observable", check.observable},
                               {"target", check.target},
                               {"p_c", check.pc.mean},
                               {"error", check.pc.error},
                               {"chi_square", orNull(check.chiSquare)},
                               {"degrees_of_freedom", check.degreesOfFreedom},
                               {"crossings", crossingsJson(check)}});
    }
    if (e.sizeCheck) {
        const CrossingFit& s = *e.sizeCheck;
        j["size_crossings"] = {{"p_c", s.pc.mean},
                               {"error", s.pc.error},
                               {"degrees_of_freedom", s.degreesOfFreedom},
                               {"slope", orNull(s.slope)},
                               {"crossings", crossingsJson(s)}};
    } else {
        j["size_crossings"] = nullptr;
    }
    j["warning"] = orNull(e.warning);
    return j;
}
