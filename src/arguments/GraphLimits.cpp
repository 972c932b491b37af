#include "arguments/GraphLimits.h"

#include <string>
#include <vector>

namespace limits {

namespace {

std::vector<std::string_view> fields(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t colon = text.find(':', start);
        out.push_back(text.substr(start, colon - start));
        if (colon == std::string_view::npos) {
            return out;
        }
        start = colon + 1;
    }
}

}  // namespace

std::optional<GraphGenerator> checkGenerator(std::string_view text) {
    const std::vector<std::string_view> f = fields(text);
    const Whole<std::uint32_t> nodes{2, maxGeneratedNodes};
    GraphGenerator g;
    if (f.size() == 3 && f[0] == "lattice" && f[1] == "square") {
        const auto latticeSide = Whole<std::uint32_t>{2, 10000}.read(f[2]);
        if (!latticeSide) {
            return std::nullopt;
        }
        g.kind = GraphGenerator::Kind::squareLattice;
        g.nodes = *latticeSide;
        return g;
    }
    if (f.size() < 3) {
        return std::nullopt;
    }
    const auto n = nodes.read(f[1]);
    const auto value = decimal(f[2]);
    if (!n || !value) {
        return std::nullopt;
    }
    g.nodes = *n;
    g.parameter = *value;
    if (f[0] == "er" && f.size() == 3) {
        g.kind = GraphGenerator::Kind::erdosRenyi;
        if (!(*value > 0 && *value <= 1000 && *value < static_cast<double>(*n) - 1)) {
            return std::nullopt;
        }
        return g;
    }
    if (f[0] == "regular" && f.size() == 3) {
        const auto k = Whole<std::uint32_t>{1, 1000}.read(f[2]);
        if (!k || *k >= *n || (std::uint64_t{*n} * *k) % 2 != 0) {
            return std::nullopt;
        }
        g.kind = GraphGenerator::Kind::regular;
        return g;
    }
    if (f[0] == "config" && (f.size() == 3 || f.size() == 4)) {
        if (!(*value > 2 && *value <= 10)) {
            return std::nullopt;
        }
        if (f.size() == 4) {
            const auto kmin = Whole<std::uint32_t>{1, 100}.read(f[3]);
            if (!kmin || *kmin >= *n) {
                return std::nullopt;
            }
            g.minDegree = *kmin;
        }
        g.kind = GraphGenerator::Kind::powerLaw;
        return g;
    }
    return std::nullopt;
}

std::optional<GraphOrder> checkGraphOrderName(std::string_view text) {
    if (text == "uniform") {
        return GraphOrder::uniform;
    }
    if (text == "degree") {
        return GraphOrder::degree;
    }
    if (text == "adaptive-degree") {
        return GraphOrder::adaptiveDegree;
    }
    return std::nullopt;
}

std::optional<bool> checkKeep(std::string_view text) {
    if (text == "keep") {
        return true;
    }
    if (text == "drop") {
        return false;
    }
    return std::nullopt;
}

}  // namespace limits
