#pragma once

#include "arguments/Limits.h"

#include <cstdint>
#include <optional>
#include <string_view>

// The accepted values of percolation-graph's own arguments, once for every front end.
namespace limits {

// --generate: a graph made for checking and teaching.
struct GraphGenerator {
    enum class Kind { erdosRenyi, regular, powerLaw, squareLattice };
    Kind kind = Kind::erdosRenyi;
    std::uint32_t nodes = 0;      // N, or the lattice's side L
    double parameter = 0;         // the mean degree, K, or the exponent
    std::uint32_t minDegree = 2;  // config's smallest degree
};
inline constexpr std::uint32_t maxGeneratedNodes = 100'000'000;
inline constexpr const char* acceptedGenerator =
    "er:N:MEAN_DEGREE (mean degree above 0, at most 1000 and below N - 1), regular:N:K (K 1 to "
    "1000, below N, N * K even), config:N:EXPONENT[:KMIN] (exponent above 2 and at most 10, KMIN "
    "1 to 100) or lattice:square:L (L 2 to 10000), N from 2 to 100000000";
std::optional<GraphGenerator> checkGenerator(std::string_view text);

// --order: the order elements are opened in. Targeted orders remove the highest first, so the
// sweep opens from the lowest up.
enum class GraphOrder { uniform, degree, adaptiveDegree, scores };
inline constexpr const char* acceptedGraphOrder =
    "uniform, degree, adaptive-degree, or a file of scores";
// A name; anything else is taken as a file of scores.
std::optional<GraphOrder> checkGraphOrderName(std::string_view text);

// --self-loops and --repeated-edges.
inline constexpr const char* acceptedKeepDrop = "keep or drop";
std::optional<bool> checkKeep(std::string_view text);

// --base: how whole-number ids are counted.
inline constexpr const char* acceptedBase = "0, 1 or auto";

}  // namespace limits
