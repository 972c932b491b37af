#pragma once

#include "engine/CostGrowth.h"
#include "report/Report.h"
#include "report/RunDescription.h"

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

// The printers: each is handed what was computed and only formats it. Text and JSON go to a
// stream; plots come back as SVG text for the caller to write.
namespace stats {

void writeText(std::ostream& out, const RunDescription& description, const Report& report);
// The text piece by piece, as each size finishes: size i (after a blank line but the first),
// then what follows the sizes.
void writeSizeText(std::ostream& out, const RunDescription& description, const Report& report,
                   std::size_t i);
void writeEndText(std::ostream& out, const Report& report);
// JSON Lines (--jsonl): an object a size as it finishes, then the estimate's, if any.
void writeSizeJsonLine(std::ostream& out, const RunDescription& description, const Report& report,
                       std::size_t i);
void writeEndJsonLine(std::ostream& out, const Report& report);
void writeJson(std::ostream& out, const RunDescription& description, const Report& report);
std::string plotSvg(const RunDescription& description, const Report& report);

void writeCostText(std::ostream& out, const RunDescription& description, const CostReport& report);
void writeCostJson(std::ostream& out, const RunDescription& description, const CostReport& report);

// The ratio of each size's cost per opened cell to the size before; none for the first.
inline std::optional<double> costRatio(const CostSeries& series, std::size_t i) {
    if (i == 0) {
        return std::nullopt;
    }
    return series.sizes[i].costPerCell / series.sizes[i - 1].costPerCell;
}

}  // namespace stats
