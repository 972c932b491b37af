#include "Marshal.h"

#include <cmath>
#include <limits>

#include <algorithm>

namespace page {

// Text as a refusal shows it: quoted, and cut short.
std::string quoted(const std::string& text) {
    return "'" + text.substr(0, 40) + (text.size() > 40 ? "...'" : "'");
}

// A refusal raised in the page as a JavaScript RangeError: this build does not catch C++
// exceptions, so one thrown would reach the page as a bare number.
[[noreturn]] void raise(const std::string& message) {
    val::global("RangeError").new_(message).throw_();
}

std::optional<int> wholeInt(double value) {
    if (!(value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max()) ||
        std::trunc(value) != value) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

std::string shownNumber(double value) {
    return val(value).call<std::string>("toString");
}

std::optional<std::string> seedRefusal(const std::string& text) {
    if (limits::checkSeed(text)) {
        return std::nullopt;
    }
    return limits::refusal("the seed", limits::seed.accepted(), quoted(text));
}

// The seed or trial index of decimal text, or the command's refusal raised.
std::uint64_t seedOf(const std::string& text) {
    if (const auto refused = seedRefusal(text)) {
        raise(*refused);
    }
    return *limits::checkSeed(text);
}
std::uint64_t trialOf(const std::string& text) {
    const auto value = limits::trialIndex.read(text);
    if (!value) {
        raise(limits::refusal("the trial", limits::trialIndex.accepted(), quoted(text)));
    }
    return *value;
}

// R(p) with its standard error at `points` evenly spaced p, as percolation-stats computes its
// curve from the trials' counts out of `elements`.
std::vector<Estimate> curveEstimates(const std::vector<int>& counts, std::int64_t elements,
                                     int points) {
    std::vector<int> sorted = counts;
    std::sort(sorted.begin(), sorted.end());
    return convolvedCurve(sorted, elements, evenGrid(std::max(points, 2)));
}

std::vector<std::pair<double, double>> curvePairs(const std::vector<Estimate>& r, int points) {
    const std::vector<double> ps = evenGrid(std::max(points, 2));
    std::vector<std::pair<double, double>> curve;
    curve.reserve(r.size());
    for (std::size_t i = 0; i < r.size(); ++i) {
        curve.emplace_back(ps[i], r[i].mean);
    }
    return curve;
}

std::vector<double> curveErrors(const std::vector<Estimate>& r) {
    std::vector<double> errors;
    errors.reserve(r.size());
    for (const Estimate& e : r) {
        errors.push_back(e.error);
    }
    return errors;
}

val numberList(const std::vector<double>& values) {
    val row = val::array();
    for (const double v : values) {
        row.call<void>("push", v);
    }
    return row;
}

namespace {

// What --p accepts, with the page's most in place of the command's, so that a refusal says
// what the field takes.
std::string pageAcceptedP() {
    std::string accepted = limits::acceptedP;
    const std::string most = std::to_string(limits::maxPValues);
    return accepted.replace(accepted.rfind(most), most.size(), std::to_string(maxPagePValues));
}

}  // namespace

std::string tooManyPValues(std::size_t count) {
    return "p values: the page takes at most " + std::to_string(maxPagePValues) + " of them, not " +
           std::to_string(count) + " (percolation-stats --p takes up to " +
           std::to_string(limits::maxPValues) + ")";
}

// The p of the page's "p values" field, read as percolation-stats --p reads them: { values } or
// { error }, the error the command's own line with the field's name and the page's most.
val checkSeed(const std::string& text, const std::string& name) {
    val result = val::object();
    if (const auto seed = limits::checkSeed(text)) {
        result.set("value", std::to_string(*seed));
    } else {
        result.set("error", limits::refusal(name, limits::seed.accepted(), quoted(text)) + ".");
    }
    return result;
}

std::string fitCorrectionProblem(const std::string& latticeName) {
    const auto lattice = limits::checkLattice(latticeName);
    if (!lattice) {
        return limits::refusal("the lattice", limits::acceptedLattice, quoted(latticeName)) + ".";
    }
    const auto refused = limits::fitCorrectionRefusal(*lattice);
    if (!refused) {
        return "";
    }
    // The command's refusal, naming the page's box instead of its flag.
    const std::string flag = "--fit-correction";
    std::string text = *refused;
    if (text.compare(0, flag.size(), flag) == 0) {
        text.replace(0, flag.size(), "Fit correction");
    }
    return text + ".";
}

val checkPValues(const std::string& text) {
    val result = val::object();
    // A list longer than the page takes is refused before its values are read: a pasted
    // million of them would take seconds to read on the page's thread.
    if (text.find(':') == std::string::npos) {
        const auto listed = static_cast<std::size_t>(std::count(text.begin(), text.end(), ',')) + 1;
        if (listed > maxPagePValues) {
            result.set("error", tooManyPValues(listed));
            return result;
        }
    }
    const auto ps = limits::checkPList(text);
    if (!ps) {
        result.set("error", limits::refusal("p values", pageAcceptedP(), quoted(text)));
    } else if (ps->size() > maxPagePValues) {
        result.set("error", tooManyPValues(ps->size()));
    } else {
        result.set("values", numberList(*ps));
    }
    return result;
}

const std::vector<int>& noInts() {
    static const std::vector<int> none;
    return none;
}

}  // namespace page
