#pragma once

#include "report/Report.h"

#include <atomic>
#include <cstdint>
#include <vector>

// The figures of a size's counts, as every front end computes them from run.counts: the
// summaries (with `directions` each direction's), and with `curve` the curves at `ps` (R on
// open boundaries, the wrapping curves on the torus, each direction's with `directions`).
// `elements` is what a trial opens of (cells, or bonds). Once `cancel` (if given) is set, the
// curves stop and TrialsCancelled is thrown.
namespace stats {

struct CountFigureOptions {
    std::int64_t elements = 0;
    std::vector<double> ps;
    Boundary boundary = Boundary::open;
    bool curve = false;
    bool directions = false;
};

void addCountFigures(SizeRun& run, const CountFigureOptions& options,
                     const std::atomic<bool>* cancel = nullptr);

}  // namespace stats
