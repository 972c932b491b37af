#pragma once

#include "graph/GraphReport.h"

#include <iosfwd>
#include <string>

// percolation-graph's printers: a table a run, one JSON object, an SVG of S(p) and χ(p).
void writeGraphText(std::ostream& out, const GraphReport& report);
void writeGraphJson(std::ostream& out, const GraphReport& report);
std::string graphPlotSvg(const GraphReport& report);
// A run as --save keeps it, for --merge: the graph's digest, the trials' ranges and each
// order's sums at each p, from which the figures are made again.
std::string graphSavedJson(const GraphReport& report);
