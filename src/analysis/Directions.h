#pragma once

#include "analysis/Counts.h"
#include "engine/Study.h"

#include <atomic>
#include <cstdint>
#include <vector>

// What an open grid's counts of first spanning in each direction say (a study run with
// directions): the probabilities across p of spanning top to bottom, left to right, either way
// and both ways, each with its standard error over the trials, as the torus's wrapping curve
// gives R_h, R_v, R_e and R_b.
struct DirectionsCurve {
    std::vector<double> p, topBottom, leftRight, either, both;
    std::vector<double> topBottomError, leftRightError, eitherError, bothError;
};

// Per trial, the open sites when the grid first spans either way (the sooner of the two), and
// both ways (the later).
std::vector<int> spanEitherCounts(const StudyResult& result);
std::vector<int> spanBothCounts(const StudyResult& result);

// At the p asked, in their order; `cells` the grid's sites. Once `cancel` (if given) is set,
// throws TrialsCancelled.
DirectionsCurve directionsCurve(const TrialCounts& counts, std::int64_t cells,
                                const std::vector<double>& ps,
                                const std::atomic<bool>* cancel = nullptr);
DirectionsCurve directionsCurve(const StudyResult& result, std::int64_t cells,
                                const std::vector<double>& ps,
                                const std::atomic<bool>* cancel = nullptr);
