#pragma once

#include "graph/GraphStudy.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// What a graph run found, as its printers are handed it.
struct GraphRun {
    std::string order;  // "uniform", "degree", "adaptive-degree" or the scores' file
    GraphCurve curve;
};

struct GraphReport {
    std::string source;  // the file, or the generator's description
    std::string format;  // "edge list", "Matrix Market", "binary", "generated"
    std::uint32_t nodes = 0;
    std::uint64_t edges = 0;
    std::uint64_t selfLoopsDropped = 0;
    std::uint64_t repeatsDropped = 0;
    std::uint64_t graphBytes = 0;   // held while the trials ran
    std::uint64_t fingerprint = 0;  // graphFingerprint(), which saved runs are merged by
    // The trials run: one range, or with --merge each file's, as (first trial, trials).
    std::vector<std::pair<std::uint64_t, std::int64_t>> ranges;
    Model model = Model::site;
    std::int64_t trials = 0;
    std::uint64_t seed = 0;
    int threads = 1;
    double seconds = 0;
    std::vector<GraphRun> runs;  // one an order asked
};
