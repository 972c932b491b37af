#pragma once

#include "core/Percolation.h"
#include "engine/Study.h"
#include "exact/SpanningCounts.h"
#include "exact/WrappingCounts.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The accepted values of the explorer's arguments, once for every front end (the command lines,
// the Python module, the page's bindings). Each range reads an argument as typed (decimal text)
// and gives its value, or nothing when it is refused; `accepted` says what would have been
// taken, for the message "<name> must be <accepted>, not <value>" (refusal() below).
namespace limits {

template <typename Int>
struct Whole {
    Int low;
    Int high;

    bool holds(Int value) const { return value >= low && value <= high; }
    // The value of text that is wholly a decimal number from low to high.
    std::optional<Int> read(std::string_view text) const;
    std::string accepted() const;  // "a whole number from 1 to 46340"
};

inline constexpr std::int64_t maxTrials = 100'000'000;

inline constexpr Whole<int> side{1, Percolation::maxDim};
inline constexpr std::size_t maxSizes = 16;  // sizes in one run
// A size listed twice: the same seed gives it the same trials again, which a fit across the
// sizes would take for independent ones. The first size listed more than once, if any.
std::optional<int> repeatedSize(const std::vector<int>& sizes);
// "<name> may list each size once (...), not 16 twice".
std::string repeatedSizeRefusal(std::string_view name, const std::vector<int>& sizes, int size);
inline constexpr Whole<std::int64_t> trials{1, maxTrials};
// A decimal number, wholly the text (no sign, no spaces, nothing after it), finite.
std::optional<double> decimal(std::string_view text);
inline constexpr Whole<std::uint64_t> seed{0, std::numeric_limits<std::uint64_t>::max()};
inline constexpr Whole<int> threads{1, 4096};
inline constexpr Whole<int> points{2, 1'000'000};
// --p: the p at which the curves and observables are evaluated, as a list ("0.5,0.5927") or
// a range FROM:TO:STEP (FROM, FROM + STEP, ... while not beyond TO), each from 0 to 1.
inline constexpr std::size_t maxPValues = 1'000'000;
inline constexpr const char* acceptedP =
    "p values from 0 to 1 separated by commas, or FROM:TO:STEP with 0 <= FROM <= TO <= 1 and "
    "STEP > 0, at most 1000000 of them";
// The same p given as numbers (Python's p=).
inline constexpr const char* acceptedPNumbers = "1 to 1000000 numbers, each from 0 to 1";
// A trial's index (Python's order()): any.
inline constexpr Whole<std::uint64_t> trialIndex{0, std::numeric_limits<std::uint64_t>::max()};
// --groups: the jackknife groups of --estimate-pc.
inline constexpr Whole<int> jackknifeGroups{2, 10000};
// --exponent-nu and --omega: nu and the correction's exponent of --estimate-pc's extrapolation
// (analysis/FitExponents.h), each above 0 and at most 10, in decimals or as a fraction.
inline constexpr double maxFitExponent = 10;
inline constexpr const char* acceptedFitExponent =
    "a number above 0 and at most 10, in decimals or as a fraction P/Q (4/3)";
std::optional<double> checkFitExponent(std::string_view text);
// Whether an exponent given as a number (Python's exponent_nu=, omega=) is one --exponent-nu
// and --omega take.
bool fitExponentHolds(double value);
// Why --fit-correction is refused on a lattice, or nothing: three dimensions have no further
// correction's exponent the fit could take.
std::optional<std::string> fitCorrectionRefusal(LatticeKind lattice);
// So that the last trial's index, firstTrial + trials - 1, cannot wrap around.
inline constexpr Whole<std::uint64_t> firstTrial{
    0, std::numeric_limits<std::uint64_t>::max() - maxTrials};

// --cost: the largest side of its doubling series, and the seconds a trial may take.
inline constexpr Whole<int> costMaxSide{8, Percolation::maxDim};
inline constexpr double maxBudgetSeconds = 1e9;
inline constexpr const char* acceptedBudget = "a number of seconds above 0";

// percolation-stats --exact: the largest side whose exact counts take a few seconds, open (the
// 11 x 11 transfer matrix takes 3 s) and periodic (the 7 x 7 torus's 0.4 s, 8 x 8 10 s).
inline constexpr int maxExactOpen = 11;
inline constexpr int maxExactPeriodic = 7;
// percolation-exact and Python's exact(): every side the transfer matrices take, open and
// periodic (the memory may refuse the largest).
inline constexpr Whole<int> exactSide{1, maxExactSide};
inline constexpr Whole<int> exactTorusSide{1, maxWrappingSide};
// The lattices and models the exact counts take, open and periodic: square sites, square bonds
// and triangular sites (exact/LatticeCounts.h, exact/LatticeWrapping.h). Why the lattice and
// model are refused (naming --lattice and --model), or nothing when they are counted.
inline constexpr const char* acceptedExactLattice = "square site, square bond or triangular site";
std::optional<std::string> exactLatticeRefusal(LatticeKind lattice, Model model, Boundary boundary,
                                               std::string_view name = "--lattice and --model");
// The lattices and models the cluster snapshots label (engine/ClusterSample.h): why these are
// refused, naming `name`, or nothing when they are labelled.
inline constexpr const char* acceptedClusterLattice = "square site, square bond or triangular site";
std::optional<std::string> clusterLatticeRefusal(LatticeKind lattice, Model model,
                                                 std::string_view name = "--lattice and --model");
// percolation-exact's N on a lattice and model it counts: square sites as exactSide and
// exactTorusSide, square bonds 2 to 12 (the torus 2 to 6), triangular sites 1 to 13 (the torus
// 1 to 7).
Whole<int> exactSides(LatticeKind lattice, Model model, Boundary boundary);
// percolation-stats --exact's largest N, the sizes whose counts take a few seconds: square
// sites maxExactOpen and maxExactPeriodic, square bonds 10 (3 s; the torus 5, 2 s), triangular
// sites 11 (3 s; the torus 6, 1.4 s).
int statsExactSide(LatticeKind lattice, Model model, Boundary boundary);

// --shape LxM: an open grid L sites wide and M high, each side as N's, the sites no more than
// the largest square's.
struct Shape {
    int width = 0;
    int height = 0;
};
inline constexpr std::int64_t maxCells = std::int64_t{Percolation::maxDim} * Percolation::maxDim;
inline constexpr const char* acceptedShape =
    "WIDTHxHEIGHT (x or the sign U+00D7 between), each a whole number from 1 to 46340, with at "
    "most 2147395600 sites in all";
std::optional<Shape> checkShape(std::string_view text);
inline constexpr const char* acceptedShapeSides =
    "(width, height), each a whole number from 1 to 46340, with at most 2147395600 sites in all";
// --part K/M: part K of M of the planned trials, K from 1 to M; or M alone, K then the job
// array's task (its SLURM_ARRAY_TASK_ID less SLURM_ARRAY_TASK_MIN, plus 1, so arrays counted
// from 0 or from 1 both give parts 1 to M).
inline constexpr Whole<int> parts{1, 10000};
struct Part {
    int k = 1;
    int m = 1;
};
inline constexpr const char* acceptedPart =
    "K/M, M a whole number from 1 to 10000 and K one from 1 to M; or M in a Slurm job array";
// `task`, `taskMin` and `taskStep` are SLURM_ARRAY_TASK_ID, SLURM_ARRAY_TASK_MIN and
// SLURM_ARRAY_TASK_STEP, if set: an array of a step other than 1 counts its tasks by it.
std::optional<Part> checkPart(std::string_view text, const std::optional<std::string>& task,
                              const std::optional<std::string>& taskMin,
                              const std::optional<std::string>& taskStep = std::nullopt);
// --time-limit: seconds alone or with a unit (90, 90s, 45m, 2h, 1d), or as Slurm writes a job's
// time (MM:SS, HH:MM:SS, D-HH, D-HH:MM, D-HH:MM:SS); above 0 and at most a year.
inline constexpr const char* acceptedDuration =
    "a time above 0: seconds, or with s, m, h or d after them, or [D-]HH:MM:SS as Slurm writes "
    "it";
std::optional<double> checkDuration(std::string_view text);
// --target-error: the standard error of p_c asked for.
inline constexpr const char* acceptedTargetError = "a number above 0 and below 1, as 1e-6";
std::optional<double> checkTargetError(std::string_view text);
// --tau-range FROM:TO: the window of cluster sizes s the tau fits take (the bins wholly in it).
struct TauRange {
    std::int64_t from = 0;
    std::int64_t to = 0;
};
inline constexpr const char* acceptedTauRange =
    "FROM:TO, cluster sizes with 1 <= FROM < TO <= 2147395600, as 256:65535";
std::optional<TauRange> checkTauRange(std::string_view text);
// The same window given as numbers (Python's tau_range=).
inline constexpr const char* acceptedTauRangeNumbers =
    "(from, to), whole numbers with 1 <= from < to <= 2147395600";
bool tauRangeHolds(std::int64_t from, std::int64_t to);
// Whether sides given as numbers (Python's shape=) are what --shape accepts.
bool shapeHolds(std::int64_t width, std::int64_t height);
// --shape and --directions run square sites or bonds, or triangular sites, on open boundaries:
// why the lattice and model are refused, naming `name`, or nothing.
inline constexpr const char* acceptedRectangleLattice =
    "square site, square bond or triangular site";
std::optional<std::string> rectangleLatticeRefusal(LatticeKind lattice, Model model,
                                                   std::string_view name);
// The sides a shape takes on a lattice and model it runs (under bonds each side from 2, and the
// order's positions within 32 bits), as acceptedShape says them (with `numbers`, as
// acceptedShapeSides), and whether they hold.
std::string acceptedShapeOn(LatticeKind lattice, Model model, bool numbers = false);
bool shapeHoldsOn(LatticeKind lattice, Model model, std::int64_t width, std::int64_t height);

inline constexpr std::uint64_t defaultSeed = 592746;
inline constexpr int defaultPoints = 101;

// The side and the seed as their ranges read them (the seed's text may be any 64-bit value).
std::optional<int> checkSide(std::string_view text);
std::optional<std::uint64_t> checkSeed(std::string_view text);

// The p of --p as given (a range's values rounded to 12 decimals, so that 0.1 steps give 0.3,
// not 0.30000000000000004), or nothing when refused.
std::optional<std::vector<double>> checkPList(std::string_view text);
// Whether values given as numbers (Python's p=) are what --p accepts: 1 to maxPValues of them,
// each from 0 to 1.
bool pValuesHold(const std::vector<double>& ps);

std::optional<Boundary> checkBoundary(std::string_view text);
inline constexpr const char* acceptedBoundary = "open or periodic";

std::optional<LatticeKind> checkLattice(std::string_view text);
inline constexpr const char* acceptedLattice = "square, triangular, honeycomb or cubic";
std::optional<Model> checkModel(std::string_view text);
inline constexpr const char* acceptedModel = "site or bond";
inline constexpr const char* acceptedHoneycombTorusSide = "even: the brick wall's rows alternate";
using ::latticeName;  // as --lattice takes it
using ::modelName;    // as --model takes it

// The sides a lattice and model take: the trial's order and counts must fit 32 bits (a bond
// lattice of one row has no bond to open). A honeycomb torus takes even sides only.
Whole<int> latticeSide(LatticeKind lattice, Model model);
// Why side n is refused on the lattice, model and boundary ("N must be ..., not 7" with the
// reason), or nothing when it is taken.
std::optional<std::string> latticeSideRefusal(LatticeKind lattice, Model model, Boundary boundary,
                                              int n);

// A trial's number of open cells when an n x n grid first spans or wraps: 1 to n * n, as the
// saved runs that are merged are checked.
Whole<std::int64_t> trialCount(int n);
// The same for any lattice and model: spanning takes an element in each row (a bond between
// each two rows), wrapping a loop of at least n.
Whole<std::int64_t> trialCount(int n, LatticeKind lattice, Model model, Boundary boundary);

// "<name> must be <accepted>, not <shown>": the one line a refused argument gets.
std::string refusal(std::string_view name, std::string_view accepted, std::string_view shown);

}  // namespace limits
