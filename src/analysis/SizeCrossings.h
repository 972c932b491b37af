#pragma once

#include "analysis/ThresholdEstimate.h"
#include "analysis/Wrapping.h"

#include <cstdint>
#include <optional>
#include <vector>

// The threshold of a lattice whose torus has no known wrapping probability at p_c: R_e,N(p) of
// successive sizes N < N' cross at p*(N), which tends to p_c as the corrections to scaling fade.
// With R_N(p) = F((p - p_c) N^(1/nu)) + N^(-omega) G((p - p_c) N^(1/nu)) near p_c, the crossing
// lies at p*(N) = p_c + a N^(-omega-1/nu) (1 - b^(-omega)) / (b^(1/nu) - 1), b = N'/N; p_c and
// a are fitted by least squares to the crossings (unweighted: the crossings share sizes, so
// their errors are correlated, and the fit gives no chi-square), and the error is a jackknife
// over groups of trials, as for estimateThreshold. Two sizes give one crossing, which is then
// the estimate, not extrapolated (no slope). No universal value enters, so the torus may have
// any shape. The exponents are those of FitExponents.h, 1/nu and omega.

// Per size (two or more distinct, any order): N, the elements a trial opens of (the binomial's
// size), and each trial's count at its first wrap in any direction.
struct SizeCounts {
    int n = 0;
    std::int64_t elements = 0;
    std::vector<int> counts;
};

// The p where R_e of the two sizes, from these counts, are equal (by bisection between where
// the larger size's R_e is 0.02 and 0.98).
double sizeCrossing(const SizeCounts& small, const SizeCounts& large);

// The estimate: its crossings are those of each size with the next larger one, under the
// smaller size's N.
ThresholdEstimate estimateFromSizeCrossings(std::vector<SizeCounts> sizes,
                                            const FitExponents& exponents, int groups = 20);

// --estimate-pc on the torus of any lattice and model, the sizes' counts in the order run: where
// the torus's R at p_c are known (TorusWrapping.h: the square, triangular and honeycomb tori,
// sites or bonds) from their crossings with R_h and R_b as checks (estimateAtWrapping) and the
// crossings of successive sizes beside them as another; elsewhere (the cubic lattice) from the
// crossings of successive sizes alone. `exponents` default to the lattice's dimension's; `known`
// is the lattice's threshold of KnownThresholds.h.
ThresholdEstimate estimateOnTorus(LatticeKind lattice, Model model,
                                  const std::vector<std::pair<int, const TrialCounts*>>& sizes,
                                  int groups, bool withCorrection,
                                  const std::optional<FitExponents>& exponents = std::nullopt);
// The same from the sizes' studies.
ThresholdEstimate estimateOnTorus(LatticeKind lattice, Model model,
                                  const std::vector<std::pair<int, const StudyResult*>>& sizes,
                                  int groups, bool withCorrection,
                                  const std::optional<FitExponents>& exponents = std::nullopt);
