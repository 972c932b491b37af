#include "engine/Lattice.h"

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
