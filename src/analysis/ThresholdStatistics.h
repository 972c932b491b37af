#pragma once

#include "analysis/Counts.h"
#include "base/Binomial.h"
#include "engine/Study.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Summary of the trials' thresholds (open cells at percolation / cells).
struct ThresholdSummary {
    double mean = 0;
    std::optional<double> stddev;                   // sample deviation; none for one trial
    std::optional<std::pair<double, double>> ci95;  // mean -+ 1.96 s / sqrt(T); none for one trial
};

// `elements` is the count's whole where it is not n * n (other lattices, bonds).
ThresholdSummary summarize(const CountHistogram& counts, int n, std::int64_t elements = 0);
ThresholdSummary summarize(const std::vector<int>& counts, int n, std::int64_t elements = 0);

// The spanning probability R(p) at `points` evenly spaced p from 0 to 1 (points >= 2), from
// the trials' counts by Newman and Ziff's convolution ("Fast Monte Carlo algorithm for site or
// bond percolation", Phys. Rev. E 64, 016706, 2001): R(p) = sum_k B(cells, k, p) F(k), with F(k)
// the fraction of trials that percolated with at most k open cells. Binomial weights come from
// the recurrence outward from the mode and stop where they no longer matter. Once `cancel` (if
// given) is set, throws TrialsCancelled.
std::vector<std::pair<double, double>> spanningCurve(const std::vector<int>& counts, int n,
                                                     int points,
                                                     const std::atomic<bool>* cancel = nullptr,
                                                     std::int64_t elements = 0);

// The first of the counts (sorted) from `from` on that is above k, by galloping: a walk along a
// window's k then costs about its length when few counts lie in it and the logarithm of those
// passed when millions do, instead of one step a count.
template <typename Iterator>
Iterator firstAbove(Iterator from, Iterator end, std::int64_t k) {
    std::ptrdiff_t step = 1;
    while (step < end - from && from[step - 1] <= k) {
        from += step;
        step *= 2;
    }
    return std::upper_bound(from, from + std::min(step, end - from), k);
}

// sum_k B(cells, k, p) F(k), F(k) the fraction of the sorted counts that are at most k: the
// probability that a property first seen at those counts holds at occupation p.
// The sorted vectors' versions hold the same from each trial's count.
double convolvedFraction(const CountHistogram& counts, std::int64_t cells, double p);
double convolvedFraction(const std::vector<int>& sortedCounts, std::int64_t cells, double p);

// convolvedFraction with its standard error: trial t's own value at p is its convolved
// indicator, sum_{k >= c_t} B(cells, k, p), whose mean over the trials is the fraction; the
// error is the spread of those values over the square root of the trials (0 for one trial).
Estimate convolvedEstimate(const CountHistogram& counts, std::int64_t cells, double p);
Estimate convolvedEstimate(const std::vector<int>& sortedCounts, std::int64_t cells, double p);

// The convolved fraction with its error at each p asked, in their order.
std::vector<Estimate> convolvedCurve(const CountHistogram& counts, std::int64_t cells,
                                     const std::vector<double>& ps,
                                     const std::atomic<bool>* cancel = nullptr);
std::vector<Estimate> convolvedCurve(const std::vector<int>& sortedCounts, std::int64_t cells,
                                     const std::vector<double>& ps,
                                     const std::atomic<bool>* cancel = nullptr);

// v in fixed notation with `decimals` decimals, as the summary prints its figures.
std::string fixedDecimals(double v, int decimals);

// The decimals that show `error` to two significant digits (none below the units); `otherwise`
// for an error of 0 or one not finite. A value is printed to its error's place.
int errorDecimals(double error, int otherwise = 6);
// "v +- e": the error to two significant digits and v to the same place.
std::string withError(const Estimate& v, int otherwise = 6);
// The decimals of the summary's mean and its 95% interval: its standard error's (s / sqrt(T),
// from the interval's width), or 6 for one trial.
int meanDecimals(const ThresholdSummary& summary);
