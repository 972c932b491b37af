#pragma once

#include "analysis/Counts.h"
#include "base/KnownThresholds.h"
#include "engine/Study.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

// p_c from where the wrapping probabilities of several torus sizes cross their infinite-lattice
// values at p_c: for each N the crossing p(N) of R_N(p) = R(p_c), extrapolated as
// p(N) = p_c + a N^(-2-1/nu), nu = 4/3 (Newman and Ziff, Phys. Rev. E 64, 016706, 2001, Sec. V:
// fixing R at its limit at p_c cancels the N^(-1/nu) term), by weighted least squares with each
// crossing weighted by its jackknife error; optionally with a correction b N^(-2-1/nu-omega),
// omega = 3/2, the leading correction to scaling of two-dimensional percolation (Ziff,
// arXiv:1101.0807, 2011: omega = D Omega = 91/48 * 72/91).

// R_e, R_h and R_b at p_c on the infinite square torus (Pinson, J. Stat. Phys. 75, 1167, 1994;
// the values Newman and Ziff 2001 use). R_e = 2 R_h - R_b, as wrapping either way is.
constexpr double wrappingEitherAtThreshold = 0.690473725;
constexpr double wrappingHorizontalAtThreshold = 0.521058290;
constexpr double wrappingBothAtThreshold = 0.351642855;

constexpr double crossingExponent = -2.0 - 3.0 / 4.0;
constexpr double correctionExponent = crossingExponent - 1.5;

// One observable's crossings and their extrapolation.
struct CrossingFit {
    std::string observable = "R_e";
    double target = wrappingEitherAtThreshold;
    std::vector<std::pair<int, Estimate>> crossings;  // per size: the crossing and its error
    Estimate pc;                                      // the error by the jackknife
    double fitError = 0;                              // from the weighted fit's covariance
    std::optional<double> slope;                      // a
    std::optional<double> correction;                 // b, with the correction term
    double chiSquare = 0;
    int degreesOfFreedom = 0;
    std::vector<double> residuals;  // per size: the crossing less the fit
};

struct ThresholdEstimate : CrossingFit {
    int groups = 0;  // of the jackknife
    bool withCorrection = false;
    // Where the crossings are those of successive sizes (SizeCrossings.h), not at a known R at
    // p_c; and the exponent of N in the extrapolation.
    bool sizeCrossings = false;
    double exponent = crossingExponent;
    double known = squareSiteThreshold;  // the lattice's threshold as known
    std::vector<CrossingFit> checks;     // the same from R_h and R_b
    std::optional<std::string> warning;  // sizes too small for the fit's form
};

inline constexpr int defaultJackknifeGroups = 100;

// The smallest N the fit serves without its correction term, and with it; below these the
// extrapolation is biased by more than its error at the trials a size takes in seconds (see
// the README's measurement).
inline constexpr int smallestPlainFitSize = 32;
inline constexpr int smallestCorrectedFitSize = 16;

// On the square lattice's torus, sites or bonds (`model`), whose R at p_c are those above.
// From R_e alone: sizes are (N, the trials' counts at the first wrap either way).
ThresholdEstimate estimateThreshold(const std::vector<std::pair<int, std::vector<int>>>& sizes,
                                    int groups = defaultJackknifeGroups,
                                    bool withCorrection = false, Model model = Model::site);

// From R_e, with R_h and R_b beside it as checks where the counts hold them: sizes are (N, its
// trials' counts), the jackknife's groups joined from theirs.
ThresholdEstimate estimateThreshold(const std::vector<std::pair<int, const TrialCounts*>>& sizes,
                                    int groups, bool withCorrection, Model model = Model::site);

// From R_e, with R_h and R_b beside it as checks: sizes are (N, its periodic study).
ThresholdEstimate estimateThreshold(const std::vector<std::pair<int, const StudyResult*>>& sizes,
                                    int groups, bool withCorrection, Model model = Model::site);

// The fit's basis at each size: 1, N^(-11/4) and with the correction N^(-17/4).
std::vector<std::vector<double>> crossingBasis(const std::vector<int>& sizes, bool withCorrection);

// Jackknife error of values computed without each group in turn.
double jackknifeError(const std::vector<double>& leaveOneOut);
