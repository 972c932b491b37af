#pragma once

#include "analysis/Counts.h"
#include "analysis/FitExponents.h"
#include "analysis/TorusWrapping.h"
#include "base/KnownThresholds.h"
#include "engine/Study.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

// p_c from where the wrapping probabilities of several torus sizes cross their scaling limit's
// values at p_c (TorusWrapping.h, for the torus's shape): for each N the crossing p(N) of
// R_N(p) = R(p_c), extrapolated as p(N) = p_c + a N^(-1/nu-omega) (Newman and Ziff, Phys. Rev.
// E 64, 016706, 2001, Sec. V, with nu = 4/3 and omega = 2: fixing R at its limit cancels the
// N^(-1/nu) term), by least squares with each crossing weighted by its jackknife error;
// optionally with a further term b N^(-1/nu-omega-further) (FitExponents.h).

// One observable's crossings and their extrapolation. What a fit without a degree of freedom
// cannot say is left out: its chi-square (it passes through every point), and for an unweighted
// fit its own error.
struct CrossingFit {
    std::string observable = "R_e";
    double target = 0;
    std::vector<std::pair<int, Estimate>> crossings;  // per size: the crossing and its error
    Estimate pc;                                      // the error by the jackknife
    std::optional<double> fitError;                   // from the weighted fit's covariance
    std::optional<double> slope;                      // a, where the points determine it
    std::optional<double> correction;                 // b, with the correction term
    std::optional<double> chiSquare;                  // with one degree of freedom or more
    int degreesOfFreedom = 0;
    std::vector<double> residuals;  // per size: the crossing less the fit
};

struct ThresholdEstimate : CrossingFit {
    int groups = 0;  // of the jackknife
    bool withCorrection = false;
    // Where the crossings are those of successive sizes (SizeCrossings.h), the torus's R at p_c
    // being unknown (the cubic lattice).
    bool sizeCrossings = false;
    FitExponents exponents;
    double known = squareSiteThreshold;  // the lattice's threshold as known
    std::vector<CrossingFit> checks;     // the same from R_h and R_b
    // Beside a fit at the known R: the crossings of successive sizes, the estimate that needs
    // no universal value, as a check of it.
    std::optional<CrossingFit> sizeCheck;
    std::optional<std::string> warning;  // sizes too small for the fit, or no degree of freedom
};

inline constexpr int defaultJackknifeGroups = 100;

// The smallest N the fit serves without its correction term, and with it; below these the
// extrapolation is biased by more than its error at the trials a size takes in seconds (see
// the research guide's measurement).
inline constexpr int smallestPlainFitSize = 32;
inline constexpr int smallestCorrectedFitSize = 16;

// On a torus whose R at p_c are `at`, from R_e with R_h and R_b beside it as checks where the
// counts hold them: sizes are (N, its trials' counts), the jackknife's groups joined from
// theirs, of the lattice and model's elements.
ThresholdEstimate estimateAtWrapping(LatticeKind lattice, Model model,
                                     const std::vector<std::pair<int, const TrialCounts*>>& sizes,
                                     int groups, bool withCorrection, const FitExponents& exponents,
                                     const TorusWrapping& at);

// On the square lattice's torus, sites or bonds (`model`), with the default exponents. From R_e
// alone: sizes are (N, the trials' counts at the first wrap either way).
ThresholdEstimate estimateThreshold(const std::vector<std::pair<int, std::vector<int>>>& sizes,
                                    int groups = defaultJackknifeGroups,
                                    bool withCorrection = false, Model model = Model::site);
// The same from the sizes' counts, and from their periodic studies.
ThresholdEstimate estimateThreshold(const std::vector<std::pair<int, const TrialCounts*>>& sizes,
                                    int groups, bool withCorrection, Model model = Model::site);
ThresholdEstimate estimateThreshold(const std::vector<std::pair<int, const StudyResult*>>& sizes,
                                    int groups, bool withCorrection, Model model = Model::site);

// Each study's counts in as many groups as the fewest trials of any allow, as the counts'
// estimate would join them.
std::vector<TrialCounts> jackknifeCounts(const std::vector<const StudyResult*>& results,
                                         int groups);

// Jackknife error of values computed without each group in turn.
double jackknifeError(const std::vector<double>& leaveOneOut);

// The warning of a fit with `degrees` degrees of freedom through `points` points, if it has
// none: nothing then tests its form.
std::optional<std::string> noFreedomWarning(int degrees, std::size_t points);
// Both warnings in one line, or either, or none.
std::optional<std::string> joinWarnings(const std::optional<std::string>& a,
                                        const std::optional<std::string>& b);
