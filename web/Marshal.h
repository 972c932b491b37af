#pragma once

#include "analysis/ThresholdStatistics.h"
#include "arguments/Limits.h"
#include "engine/Study.h"

#include <emscripten/val.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// What the page's classes share: values to and from JavaScript, refusals in the command's words.
namespace page {

using emscripten::val;

// Text as a refusal shows it: quoted, and cut short.
std::string quoted(const std::string& text);

// A refusal raised in the page as a JavaScript RangeError: this build does not catch C++
// exceptions, so one thrown would reach the page as a bare number.
[[noreturn]] void raise(const std::string& message);

// A number JavaScript passed where a whole one is meant: itself if it is one that fits an int.
// The bindings take such arguments as doubles, since embind would turn 1.5 into 1 and NaN
// into 0 on the way to an int.
std::optional<int> wholeInt(double value);
// The number as JavaScript writes it: "1.5", "NaN".
std::string shownNumber(double value);

std::optional<std::string> seedRefusal(const std::string& text);
// The seed or trial index of decimal text, or the command's refusal raised.
std::uint64_t seedOf(const std::string& text);
std::uint64_t trialOf(const std::string& text);

template <typename T>
val view(const std::vector<T>& values) {
    return val(emscripten::typed_memory_view(values.size(), values.data()));
}

// R(p) with its standard error at `points` evenly spaced p, as percolation-stats computes its
// curve from the trials' counts out of `elements`.
std::vector<Estimate> curveEstimates(const std::vector<int>& counts, std::int64_t elements,
                                     int points);
std::vector<std::pair<double, double>> curvePairs(const std::vector<Estimate>& r, int points);
std::vector<double> curveErrors(const std::vector<Estimate>& r);

val numberList(const std::vector<double>& values);

// An empty list that outlives every view of it, for a view of nothing.
const std::vector<int>& noInts();

// The p values a page's run takes: what --p takes, though fewer of them, as each is a row of the
// page's tables.
constexpr std::size_t maxPagePValues = 1001;
std::string tooManyPValues(std::size_t count);

// The p of the page's "p values" field, read as percolation-stats --p reads them: { values } or
// { error }, the error the command's own line with the field's name and the page's most.
val checkPValues(const std::string& text);

// A seed field read as the command reads --seed: { value } (decimal text, all 64 bits) or
// { error }, the command's refusal with the field's `name`.
val checkSeed(const std::string& text, const std::string& name);

// Why the explorer's Fit correction box cannot be ticked on the lattice of `latticeName`, as
// percolation-stats refuses --fit-correction there ("" when it can).
std::string fitCorrectionProblem(const std::string& latticeName);

// The largest grid whose structures (about 25 bytes a cell) fit the module's 2 GB.
constexpr int maxSide = 4096;

}  // namespace page
