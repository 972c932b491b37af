#pragma once

#include <emscripten/val.h>

#include <string>

// The page's plots and exact figures made from plain values: each registered as a function.
namespace page {

using emscripten::val;

// The exact figures shown beside the explorer's go up to this side: larger sizes take the worker
// seconds to minutes and hundreds of megabytes, more than a page should spend on a comparison.
constexpr int maxPageExactSide = 10;

// The curves of several sizes on one plot, as percolation-stats draws them for a list of sizes:
// sizes[i] with the counts countsList[i] of `trials` trials each; "" if a size or a count is
// not one a grid can have.
std::string sizesCurveSvg(int trials, const val& sizes, const val& countsList, int points);

// S(k) as decimal strings, the mean threshold, its deviation and R_n(p) at `points` evenly
// spaced p as [p, R] pairs, as percolation-exact --json gives them; null for an n outside 1 ..
// the page's largest or points outside 2 .. its most.
val exactSpanning(int n, int points);

// The explorer's plot with the exact curves over the Monte Carlo ones: as sizesCurveSvg, with
// exactCurves[i] either empty (no exact curve for that size) or R(p) at the same `points` p, drawn
// dashed in the size's colour. With one size the title and labels say which curve is which.
std::string overlaySvg(int trials, const val& sizes, const val& countsList, const val& exactCurves,
                       int points);

// A double as percolation-stats --json writes it: its JSON library's digits are not always
// the shortest that read back the same, which JavaScript's are.
std::string jsonNumber(double value);

}  // namespace page
