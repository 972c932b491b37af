#pragma once

#include "graph/GraphReport.h"

#include <stdexcept>
#include <string>
#include <vector>

// percolation-graph's saved runs (--save) read back, and merged (--merge): runs of one graph
// (by its digest), model, seed, p and orders, over trials no two runs share.
struct SavedGraphError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

GraphReport readSavedGraph(const std::string& path);
GraphReport mergeSavedGraphs(const std::vector<GraphReport>& runs,
                             const std::vector<std::string>& names);
