#include "engine/Lattice.h"

#include "core/Percolation.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

std::int64_t latticeSites(LatticeKind lattice, int n) {
    const auto side = static_cast<std::int64_t>(n);
    return lattice == LatticeKind::cubic ? side * side * side : side * side;
}

std::int64_t orderSize(LatticeKind lattice, Model model, int n) {
    const std::int64_t sites = latticeSites(lattice, n);
    if (model == Model::site) {
        return sites;
    }
    return withLattice(lattice, [&](auto l) {
        return sites * static_cast<std::int64_t>(decltype(l)::steps.size());
    });
}

std::int64_t elementCount(LatticeKind lattice, Model model, Boundary boundary, int n) {
    if (model == Model::site) {
        return latticeSites(lattice, n);
    }
    const auto side = static_cast<std::int64_t>(n);
    // Bonds along one axis: n per line on the torus, n - 1 inside the grid.
    const std::int64_t along = boundary == Boundary::periodic ? side : side - 1;
    switch (lattice) {
    case LatticeKind::square:
        return 2 * side * along;
    case LatticeKind::triangular:
        return 2 * side * along + along * along;
    case LatticeKind::cubic:
        return 3 * side * side * along;
    case LatticeKind::honeycomb:
        break;
    }
    // Every horizontal bond, and the vertical ones below (r, c) with r + c even.
    std::int64_t vertical = 0;
    for (std::int64_t r = 0; r < along; ++r) {
        vertical += r % 2 == 0 ? (side + 1) / 2 : side / 2;
    }
    return side * along + vertical;
}

std::int64_t rectangleElements(LatticeKind lattice, Model model, int width, int height) {
    const auto w = static_cast<std::int64_t>(width);
    const auto h = static_cast<std::int64_t>(height);
    if (model == Model::site) {
        return w * h;
    }
    const std::int64_t square = (w - 1) * h + w * (h - 1);
    return lattice == LatticeKind::triangular ? square + (w - 1) * (h - 1) : square;
}

std::int64_t rectangleOrderSize(LatticeKind lattice, Model model, int width, int height) {
    const std::int64_t sites = std::int64_t{width} * height;
    if (model == Model::site) {
        return sites;
    }
    return withLattice(lattice, [&](auto l) {
        return sites * static_cast<std::int64_t>(decltype(l)::steps.size());
    });
}

bool onRectangleLattice(LatticeKind lattice, Model model) {
    return lattice == LatticeKind::square ||
           (lattice == LatticeKind::triangular && model == Model::site);
}

int rectangleLeastSide(Model model) {
    return model == Model::bond ? 2 : 1;
}

std::int64_t rectangleMostSites(LatticeKind lattice, Model model) {
    const std::int64_t most = std::numeric_limits<std::int32_t>::max();
    const std::int64_t sides = std::int64_t{Percolation::maxDim} * Percolation::maxDim;
    return std::min(sides, most / rectangleOrderSize(lattice, model, 1, 1));
}

std::string gridLabel(LatticeKind lattice, int width, int n, const char* times) {
    const std::string side = std::to_string(n);
    return std::to_string(width) + times + side +
           (lattice == LatticeKind::cubic ? times + side : std::string());
}

TrialSides trialSides(LatticeKind lattice, Model model) {
    // The largest side whose order positions (sites, or sites times bond directions) stay
    // within a 32-bit count.
    const std::int64_t most = std::numeric_limits<std::int32_t>::max();
    int high = Percolation::maxDim;
    while (orderSize(lattice, model, high) > most) {
        --high;
    }
    return {model == Model::bond ? 2 : 1, high};
}

void require(bool holds, const char* where, const char* what, const std::string& accepted,
             long long value) {
    if (!holds) {
        throw std::invalid_argument(std::string(where) + ": " + what + " must be " + accepted +
                                    ", not " + std::to_string(value));
    }
}

void requireRun(const char* where, std::int64_t trials, int threads) {
    require(trials >= 0, where, "the trials", "0 or more", trials);
    require(threads >= 1, where, "the threads", "1 or more", threads);
}

void requireProbabilities(const char* where, const std::vector<double>& ps) {
    for (const double p : ps) {
        if (!(p >= 0 && p <= 1)) {  // NaN too
            throw std::invalid_argument(std::string(where) + ": each p must be from 0 to 1, not " +
                                        std::to_string(p));
        }
    }
}

void requireTrialSide(const char* where, int n, LatticeKind lattice, Model model,
                      Boundary boundary) {
    const TrialSides sides = trialSides(lattice, model);
    const std::string what = std::string("the side on the ") + latticeName(lattice) + " lattice (" +
                             modelName(model) + ")";
    require(n >= sides.low && n <= sides.high, where, what.c_str(),
            "from " + std::to_string(sides.low) + " to " + std::to_string(sides.high), n);
    require(lattice != LatticeKind::honeycomb || boundary != Boundary::periodic || n % 2 == 0,
            where, "the side on the honeycomb torus", "even", n);
}
