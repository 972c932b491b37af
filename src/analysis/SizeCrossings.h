#pragma once

#include "analysis/ThresholdEstimate.h"
#include "analysis/Wrapping.h"

#include <cstdint>
#include <vector>

// The threshold of a lattice whose torus has no known wrapping probability at p_c: R_e,N(p) of
// successive sizes N < N' cross at p*(N), which tends to p_c as the corrections to scaling fade.
// With R_N(p) = F((p - p_c) N^(1/nu)) + N^(-omega) G((p - p_c) N^(1/nu)) near p_c, the crossing
// lies at p*(N) = p_c + a N^(-omega-1/nu) (1 - b^(-omega)) / (b^(1/nu) - 1), b = N'/N; p_c and
// a are fitted by least squares to the crossings, and the error is a jackknife over groups of
// trials, as for estimateThreshold. No universal value enters, so the torus may have any shape.
struct CrossingExponents {
    double inverseNu;  // 1/nu
    double omega;      // the leading correction to scaling
};
// 2-D: nu = 4/3; the leading correction on the torus is analytic, N^-2 (Newman and Ziff, Phys.
// Rev. E 64, 016706, 2001, Sec. V, find p(N) - p_c ~ N^(-2-1/nu)).
constexpr CrossingExponents planeExponents{0.75, 2.0};
// 3-D: nu = 0.8762 and omega = 1.62 (Wang, Zhou, Zhang, Garoni and Deng, Phys. Rev. E 87, 052107,
// 2013).
constexpr CrossingExponents spaceExponents{1.0 / 0.8762, 1.62};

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
                                            CrossingExponents exponents, int groups = 20);

// --estimate-pc on the torus of any lattice and model, the sizes' counts in the order run: on
// the square lattice (sites or bonds) from the crossings of the known R at p_c with R_h and R_b
// as checks (estimateThreshold), elsewhere from the crossings of successive sizes; `known` is
// the lattice's threshold of KnownThresholds.h.
ThresholdEstimate estimateOnTorus(LatticeKind lattice, Model model,
                                  const std::vector<std::pair<int, const TrialCounts*>>& sizes,
                                  int groups, bool withCorrection);
// The same from the sizes' studies.
ThresholdEstimate estimateOnTorus(LatticeKind lattice, Model model,
                                  const std::vector<std::pair<int, const StudyResult*>>& sizes,
                                  int groups, bool withCorrection);
