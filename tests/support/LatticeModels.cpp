#include "LatticeModels.h"

#include <array>
#include <cstddef>

namespace model {

std::vector<Bond> latticeBonds(LatticeKind lattice, int n, bool periodic) {
    const bool cubic = lattice == LatticeKind::cubic;
    const int depth = cubic ? n : 1;
    // Forward steps (dx, dy, dz) of each direction, as the lattice is embedded.
    std::vector<std::array<int, 3>> steps = {{1, 0, 0}, {0, 1, 0}};
    if (lattice == LatticeKind::triangular) {
        steps.push_back({1, 1, 0});
    }
    if (cubic) {
        steps.push_back({0, 0, 1});
    }
    std::vector<Bond> bonds;
    for (int z = 0; z < depth; ++z) {
        for (int y = 0; y < n; ++y) {
            for (int x = 0; x < n; ++x) {
                const int site = (z * n + y) * n + x;
                for (std::size_t d = 0; d < steps.size(); ++d) {
                    const auto [dx, dy, dz] = steps[d];
                    Bond bond{site, -1, dx, dy, dz};
                    int tx = x + dx;
                    int ty = y + dy;
                    int tz = z + dz;
                    const bool brickGap =
                        lattice == LatticeKind::honeycomb && d == 1 && (x + y) % 2 != 0;
                    if (periodic) {
                        tx %= n;
                        ty %= n;
                        tz %= depth;
                    }
                    if (!brickGap && tx < n && ty < n && tz < depth) {
                        bond.to = (tz * n + ty) * n + tx;
                    }
                    bonds.push_back(bond);
                }
            }
        }
    }
    return bonds;
}

Clusters latticeClusters(const std::vector<bool>& open, LatticeKind lattice, Model model, int n,
                         bool periodic) {
    const bool cubic = lattice == LatticeKind::cubic;
    const int sites = cubic ? n * n * n : n * n;
    const std::vector<Bond> bonds = latticeBonds(lattice, n, periodic);
    auto present = [&](int site) {
        return model == Model::bond || open[static_cast<std::size_t>(site)];
    };
    // Each site's usable bonds, both ways: (other end, step to it).
    struct Edge {
        int to;
        std::array<long long, 3> step;
    };
    std::vector<std::vector<Edge>> edges(static_cast<std::size_t>(sites));
    for (std::size_t i = 0; i < bonds.size(); ++i) {
        const Bond& b = bonds[i];
        const bool usable =
            b.to >= 0 && (model == Model::bond ? open[i] : present(b.from) && present(b.to));
        if (usable) {
            edges[static_cast<std::size_t>(b.from)].push_back({b.to, {b.dx, b.dy, b.dz}});
            edges[static_cast<std::size_t>(b.to)].push_back({b.from, {-b.dx, -b.dy, -b.dz}});
        }
    }
    Clusters result;
    result.label.assign(static_cast<std::size_t>(sites), -1);
    std::vector<std::array<long long, 3>> at(static_cast<std::size_t>(sites), {0, 0, 0});
    std::vector<int> queue;
    const int layer = cubic ? n * n : n;
    for (int start = 0; start < sites; ++start) {
        if (!present(start) || result.label[static_cast<std::size_t>(start)] >= 0) {
            continue;
        }
        const int id = static_cast<int>(result.sizes.size());
        result.sizes.push_back(0);
        bool first = false;
        bool last = false;
        queue.assign(1, start);
        result.label[static_cast<std::size_t>(start)] = id;
        for (std::size_t next = 0; next < queue.size(); ++next) {
            const int site = queue[next];
            ++result.sizes.back();
            first = first || site < layer;
            last = last || site >= sites - layer;
            for (const Edge& e : edges[static_cast<std::size_t>(site)]) {
                std::array<long long, 3> there = at[static_cast<std::size_t>(site)];
                for (int a = 0; a < 3; ++a) {
                    there[static_cast<std::size_t>(a)] += e.step[static_cast<std::size_t>(a)];
                }
                const auto other = static_cast<std::size_t>(e.to);
                if (result.label[other] < 0) {
                    result.label[other] = id;
                    at[other] = there;
                    queue.push_back(e.to);
                } else {
                    result.wrapsHorizontally = result.wrapsHorizontally || at[other][0] != there[0];
                    result.wrapsVertically = result.wrapsVertically || at[other][1] != there[1];
                    result.wrapsDeep = result.wrapsDeep || at[other][2] != there[2];
                }
            }
        }
        result.spans = result.spans || (first && last);
    }
    return result;
}

std::vector<double> spanningConfigurations(LatticeKind lattice, Model model, int n) {
    const bool cubic = lattice == LatticeKind::cubic;
    const int sites = cubic ? n * n * n : n * n;
    const int layer = cubic ? n * n : n;
    std::vector<Bond> bonds;
    for (const Bond& b : latticeBonds(lattice, n, false)) {
        if (b.to >= 0) {
            bonds.push_back(b);
        }
    }
    const int elements = model == Model::site ? sites : static_cast<int>(bonds.size());
    // Per site, its neighbours (site model) or (bond, neighbour) pairs (bond model) as masks.
    std::vector<std::vector<std::pair<int, int>>> around(static_cast<std::size_t>(sites));
    for (std::size_t i = 0; i < bonds.size(); ++i) {
        around[static_cast<std::size_t>(bonds[i].from)].emplace_back(static_cast<int>(i),
                                                                     bonds[i].to);
        around[static_cast<std::size_t>(bonds[i].to)].emplace_back(static_cast<int>(i),
                                                                   bonds[i].from);
    }
    std::uint64_t firstRow = 0;
    std::uint64_t lastRow = 0;
    for (int s = 0; s < layer; ++s) {
        firstRow |= std::uint64_t{1} << s;
        lastRow |= std::uint64_t{1} << (sites - 1 - s);
    }
    std::vector<double> spanning(static_cast<std::size_t>(elements) + 1, 0.0);
    for (std::uint64_t config = 0; config < (std::uint64_t{1} << elements); ++config) {
        const std::uint64_t present = model == Model::site ? config : ~std::uint64_t{0};
        std::uint64_t reached = present & firstRow;
        std::uint64_t frontier = reached;
        while (frontier != 0 && (reached & lastRow) == 0) {
            const int site = __builtin_ctzll(frontier);
            frontier &= frontier - 1;
            for (const auto& [bond, other] : around[static_cast<std::size_t>(site)]) {
                const std::uint64_t bit = std::uint64_t{1} << other;
                const bool passable =
                    model == Model::site ? (present & bit) != 0 : ((config >> bond) & 1U) != 0;
                if (passable && (reached & bit) == 0) {
                    reached |= bit;
                    frontier |= bit;
                }
            }
        }
        if ((reached & lastRow) != 0) {
            spanning[static_cast<std::size_t>(__builtin_popcountll(config))] += 1;
        }
    }
    return spanning;
}

}  // namespace model
