#pragma once

#include "analysis/Exponents.h"
#include "report/Report.h"

#include <nlohmann/json.hpp>

#include <iosfwd>

// The cluster snapshots (--cluster-sizes) as text and JSON, for the text and JSON writers.
namespace stats {

void writeClusterText(std::ostream& out, const SizeRun& run);
void writeFractalDimensionText(std::ostream& out, const ExponentFit& fit);
nlohmann::ordered_json clusterJson(const SizeRun& run);
nlohmann::ordered_json fractalDimensionJson(const ExponentFit& fit);

}  // namespace stats
