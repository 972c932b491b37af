#include "arguments/Limits.h"

#include "engine/ClusterSample.h"
#include "engine/Lattice.h"
#include "exact/LatticeCounts.h"
#include "exact/LatticeWrapping.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <iomanip>
#include <limits>
#include <locale>
#include <sstream>
#include <system_error>

namespace limits {

template <typename Int>
std::optional<Int> Whole<Int>::read(std::string_view text) const {
    Int value{};
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || at != end || !holds(value)) {
        return std::nullopt;
    }
    return value;
}

template <typename Int>
std::string Whole<Int>::accepted() const {
    return "a whole number from " + std::to_string(low) + " to " + std::to_string(high);
}

template struct Whole<int>;
template struct Whole<std::int64_t>;
template struct Whole<std::uint64_t>;
template struct Whole<std::uint32_t>;

std::optional<int> repeatedSize(const std::vector<int>& sizes) {
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        if (std::find(sizes.begin() + static_cast<std::ptrdiff_t>(i) + 1, sizes.end(), sizes[i]) !=
            sizes.end()) {
            return sizes[i];
        }
    }
    return std::nullopt;
}

std::string repeatedSizeRefusal(std::string_view name, const std::vector<int>& sizes, int size) {
    const auto times = std::count(sizes.begin(), sizes.end(), size);
    return std::string(name) +
           " may list each size once (the seed gives a size the same trials each time), not " +
           std::to_string(size) + (times == 2 ? " twice" : " " + std::to_string(times) + " times");
}

std::optional<int> checkSide(std::string_view text) {
    return side.read(text);
}

std::optional<std::uint64_t> checkSeed(std::string_view text) {
    return seed.read(text);
}

std::optional<double> decimal(std::string_view text) {
    const auto allowed = [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0 || c == '.' || c == 'e' ||
               c == 'E' || c == '+' || c == '-';
    };
    if (text.empty() ||
        !(std::isdigit(static_cast<unsigned char>(text.front())) != 0 || text.front() == '.') ||
        !std::all_of(text.begin(), text.end(), allowed)) {
        return std::nullopt;
    }
    std::istringstream in{std::string(text)};
    in.imbue(std::locale::classic());
    double value = 0;
    if (!(in >> value) || in.peek() != std::char_traits<char>::eof() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

namespace {

bool isProbability(double p) {
    return p >= 0 && p <= 1;
}

}  // namespace

bool pValuesHold(const std::vector<double>& ps) {
    return !ps.empty() && ps.size() <= maxPValues &&
           std::all_of(ps.begin(), ps.end(), isProbability);
}

std::optional<std::vector<double>> checkPList(std::string_view text) {
    std::vector<double> ps;
    if (const std::size_t colon = text.find(':'); colon != std::string_view::npos) {
        const std::size_t second = text.find(':', colon + 1);
        if (second == std::string_view::npos) {
            return std::nullopt;
        }
        const auto from = decimal(text.substr(0, colon));
        const auto to = decimal(text.substr(colon + 1, second - colon - 1));
        const auto step = decimal(text.substr(second + 1));
        if (!from || !to || !step || !isProbability(*from) || !isProbability(*to) || *from > *to ||
            !(*step > 0)) {
            return std::nullopt;
        }
        // A value within rounding of TO counts as reaching it.
        const double steps = std::floor((*to - *from) / *step * (1 + 1e-12) + 1e-9);
        if (steps + 1 > static_cast<double>(maxPValues)) {
            return std::nullopt;
        }
        const auto count = static_cast<std::int64_t>(steps) + 1;
        for (std::int64_t i = 0; i < count; ++i) {
            const double p = std::round((*from + static_cast<double>(i) * *step) * 1e12) / 1e12;
            ps.push_back(std::min(p, *to));
        }
        return ps;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        const auto p = decimal(text.substr(
            start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (!p || !isProbability(*p) || ps.size() == maxPValues) {
            return std::nullopt;
        }
        ps.push_back(*p);
        if (comma == std::string_view::npos) {
            return ps;
        }
        start = comma + 1;
    }
}

bool tauRangeHolds(std::int64_t from, std::int64_t to) {
    return from >= 1 && from < to && to <= maxCells;
}

std::optional<TauRange> checkTauRange(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    constexpr Whole<std::int64_t> size{1, maxCells};
    const auto from = size.read(text.substr(0, colon));
    const auto to = size.read(text.substr(colon + 1));
    if (!from || !to || !tauRangeHolds(*from, *to)) {
        return std::nullopt;
    }
    return TauRange{*from, *to};
}

bool shapeHolds(std::int64_t width, std::int64_t height) {
    return width >= side.low && width <= side.high && height >= side.low && height <= side.high &&
           width * height <= maxCells;
}

std::optional<std::string> rectangleLatticeRefusal(LatticeKind lattice, Model model,
                                                   std::string_view name) {
    if (onRectangleLattice(lattice, model)) {
        return std::nullopt;
    }
    return refusal(name, acceptedRectangleLattice,
                   std::string(latticeName(lattice)) + " " + modelName(model));
}

std::string acceptedShapeOn(LatticeKind lattice, Model model, bool numbers) {
    if (lattice == LatticeKind::square && model == Model::site) {
        return numbers ? acceptedShapeSides : acceptedShape;
    }
    return std::string(numbers ? "(width, height)"
                               : "WIDTHxHEIGHT (x or the sign U+00D7 between)") +
           ", each a whole number from " + std::to_string(rectangleLeastSide(model)) + " to " +
           std::to_string(side.high) + ", with at most " +
           std::to_string(rectangleMostSites(lattice, model)) + " sites in all";
}

bool shapeHoldsOn(LatticeKind lattice, Model model, std::int64_t width, std::int64_t height) {
    const int least = rectangleLeastSide(model);
    return shapeHolds(width, height) && width >= least && height >= least &&
           width * height <= rectangleMostSites(lattice, model);
}

std::optional<Shape> checkShape(std::string_view text) {
    // One separator: the letter x or the multiplication sign, in UTF-8.
    constexpr std::string_view times = "\u00d7";
    std::size_t at = text.find('x');
    std::size_t length = 1;
    if (at == std::string_view::npos) {
        at = text.find(times);
        length = times.size();
    }
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    const auto width = side.read(text.substr(0, at));
    const auto height = side.read(text.substr(at + length));
    if (!width || !height || !shapeHolds(*width, *height)) {
        return std::nullopt;
    }
    return Shape{*width, *height};
}

std::optional<Part> checkPart(std::string_view text, const std::optional<std::string>& task,
                              const std::optional<std::string>& taskMin,
                              const std::optional<std::string>& taskStep) {
    const std::size_t slash = text.find('/');
    const auto m = parts.read(slash == std::string_view::npos ? text : text.substr(slash + 1));
    if (!m) {
        return std::nullopt;
    }
    if (slash != std::string_view::npos) {
        const auto k = parts.read(text.substr(0, slash));
        if (!k || *k > *m) {
            return std::nullopt;
        }
        return Part{*k, *m};
    }
    // M alone: the array's task, counted from the array's first.
    constexpr Whole<std::int64_t> taskIds{0, 4'000'000};
    const auto id = task ? taskIds.read(*task) : std::nullopt;
    const auto least = taskMin ? taskIds.read(*taskMin) : std::optional<std::int64_t>(0);
    const auto step = taskStep ? taskIds.read(*taskStep) : std::optional<std::int64_t>(1);
    if (!id || !least || !step || *step < 1 || *id < *least || (*id - *least) % *step != 0 ||
        (*id - *least) / *step >= *m) {
        return std::nullopt;
    }
    return Part{static_cast<int>((*id - *least) / *step + 1), *m};
}

std::optional<double> checkDuration(std::string_view text) {
    constexpr Whole<std::int64_t> field{0, 1'000'000'000};
    double seconds = 0;
    const bool clock =
        text.find(':') != std::string_view::npos || text.find('-') != std::string_view::npos;
    if (clock) {
        // [D-]HH[:MM[:SS]] with a day, else MM:SS or HH:MM:SS.
        std::int64_t days = 0;
        const std::size_t dash = text.find('-');
        if (dash != std::string_view::npos) {
            const auto d = field.read(text.substr(0, dash));
            if (!d) {
                return std::nullopt;
            }
            days = *d;
            text.remove_prefix(dash + 1);
        }
        std::vector<std::int64_t> fields;
        for (std::size_t start = 0;;) {
            const std::size_t colon = text.find(':', start);
            const auto value = field.read(text.substr(start, colon - start));
            if (!value || fields.size() == 3) {
                return std::nullopt;
            }
            fields.push_back(*value);
            if (colon == std::string_view::npos) {
                break;
            }
            start = colon + 1;
        }
        if (dash == std::string_view::npos && fields.size() < 2) {
            return std::nullopt;
        }
        // With a day the first field is hours; without, MM:SS or HH:MM:SS. The fields after the
        // first are minutes or seconds, below 60, and a day's hours are below 24, as Slurm
        // writes them: 1:60 is no time it would give.
        for (std::size_t i = 1; i < fields.size(); ++i) {
            if (fields[i] >= 60) {
                return std::nullopt;
            }
        }
        if (dash != std::string_view::npos && fields.front() >= 24) {
            return std::nullopt;
        }
        const bool hoursFirst = dash != std::string_view::npos || fields.size() == 3;
        const double units[3] = {hoursFirst ? 3600.0 : 60.0, hoursFirst ? 60.0 : 1.0, 1.0};
        for (std::size_t i = 0; i < fields.size(); ++i) {
            seconds += static_cast<double>(fields[i]) * units[i];
        }
        seconds += static_cast<double>(days) * 86400;
    } else {
        double scale = 1;
        if (!text.empty()) {
            switch (text.back()) {
            case 's':
                scale = 1;
                break;
            case 'm':
                scale = 60;
                break;
            case 'h':
                scale = 3600;
                break;
            case 'd':
                scale = 86400;
                break;
            default:
                scale = 0;
            }
            if (scale > 0) {
                text.remove_suffix(1);
            } else {
                scale = 1;
            }
        }
        const auto number = decimal(text);
        if (!number) {
            return std::nullopt;
        }
        seconds = *number * scale;
    }
    if (!(seconds > 0) || seconds > 366.0 * 86400) {
        return std::nullopt;
    }
    return seconds;
}

std::optional<double> checkTargetError(std::string_view text) {
    const auto value = decimal(text);
    if (!value || !(*value > 0) || !(*value < 1)) {
        return std::nullopt;
    }
    return value;
}

bool fitExponentHolds(double value) {
    return value > 0 && value <= maxFitExponent;
}

std::optional<double> checkFitExponent(std::string_view text) {
    const std::size_t slash = text.find('/');
    std::optional<double> value;
    if (slash == std::string_view::npos) {
        value = decimal(text);
    } else {
        const auto top = decimal(text.substr(0, slash));
        const auto bottom = decimal(text.substr(slash + 1));
        if (top && bottom && *bottom > 0) {
            value = *top / *bottom;
        }
    }
    if (!value || !fitExponentHolds(*value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::string> fitCorrectionRefusal(LatticeKind lattice) {
    if (lattice != LatticeKind::cubic) {
        return std::nullopt;
    }
    return "--fit-correction is for two dimensions: no further correction's exponent is known "
           "for the cubic lattice's crossings";
}

std::optional<Boundary> checkBoundary(std::string_view text) {
    for (const Boundary boundary : {Boundary::open, Boundary::periodic}) {
        if (text == boundaryName(boundary)) {
            return boundary;
        }
    }
    return std::nullopt;
}

Whole<std::int64_t> trialCount(int n) {
    return {1, static_cast<std::int64_t>(n) * n};
}

Whole<std::int64_t> trialCount(int n, LatticeKind lattice, Model model, Boundary boundary) {
    const bool bondSpan = model == Model::bond && boundary == Boundary::open;
    return {bondSpan ? n - 1 : n, elementCount(lattice, model, boundary, n)};
}

std::optional<LatticeKind> checkLattice(std::string_view text) {
    for (const LatticeKind lattice : {LatticeKind::square, LatticeKind::triangular,
                                      LatticeKind::honeycomb, LatticeKind::cubic}) {
        if (text == latticeName(lattice)) {
            return lattice;
        }
    }
    return std::nullopt;
}

std::optional<Model> checkModel(std::string_view text) {
    for (const Model model : {Model::site, Model::bond}) {
        if (text == modelName(model)) {
            return model;
        }
    }
    return std::nullopt;
}

Whole<int> latticeSide(LatticeKind lattice, Model model) {
    const TrialSides sides = trialSides(lattice, model);
    return {sides.low, sides.high};
}

std::optional<std::string> latticeSideRefusal(LatticeKind lattice, Model model, Boundary boundary,
                                              int n) {
    const Whole<int> sides = latticeSide(lattice, model);
    const std::string what =
        std::string("N on the ") + latticeName(lattice) + " lattice (" + modelName(model) + ")";
    if (!sides.holds(n)) {
        return refusal(what, sides.accepted(), "'" + std::to_string(n) + "'");
    }
    if (lattice == LatticeKind::honeycomb && boundary == Boundary::periodic && n % 2 != 0) {
        return refusal("N on the honeycomb torus (--lattice honeycomb --boundary periodic)",
                       acceptedHoneycombTorusSide, "'" + std::to_string(n) + "'");
    }
    return std::nullopt;
}

std::optional<std::string> exactLatticeRefusal(LatticeKind lattice, Model model, Boundary boundary,
                                               std::string_view name) {
    if (latticeCounted(lattice, model) &&
        (boundary == Boundary::open || lattice == LatticeKind::square || model == Model::site ||
         latticeWrappingCounted(lattice, model))) {
        return std::nullopt;
    }
    return refusal(name, acceptedExactLattice,
                   std::string(latticeName(lattice)) + " " + modelName(model));
}

std::optional<std::string> clusterLatticeRefusal(LatticeKind lattice, Model model,
                                                 std::string_view name) {
    if (clustersSampled(lattice, model)) {
        return std::nullopt;
    }
    return refusal(name, acceptedClusterLattice,
                   std::string(latticeName(lattice)) + " " + modelName(model));
}

Whole<int> exactSides(LatticeKind lattice, Model model, Boundary boundary) {
    if (lattice == LatticeKind::square && model == Model::site) {
        return boundary == Boundary::periodic ? exactTorusSide : exactSide;
    }
    return {model == Model::bond ? 2 : 1, boundary == Boundary::periodic
                                              ? maxLatticeWrappingSide(lattice, model)
                                              : maxLatticeExactSide(lattice, model)};
}

int statsExactSide(LatticeKind lattice, Model model, Boundary boundary) {
    if (lattice == LatticeKind::square && model == Model::site) {
        return boundary == Boundary::periodic ? maxExactPeriodic : maxExactOpen;
    }
    if (boundary == Boundary::periodic) {
        return model == Model::bond ? 5 : 6;
    }
    return model == Model::bond ? 10 : 11;
}

std::string refusal(std::string_view name, std::string_view accepted, std::string_view shown) {
    std::string line(name);
    line += " must be ";
    line += accepted;
    line += ", not ";
    line += shown;
    return line;
}

}  // namespace limits
