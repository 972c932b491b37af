#pragma once

#include <cstdint>
#include <iomanip>
#include <sstream>
#include <string>

namespace stats {

// "512.0 MiB" below a gibibyte, else "1.5 GiB": memory as every message names it.
inline std::string gibibytes(std::uint64_t bytes) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(1);
    if (bytes < (1ULL << 30)) {
        text << static_cast<double>(bytes) / (1ULL << 20) << " MiB";
    } else {
        text << static_cast<double>(bytes) / (1ULL << 30) << " GiB";
    }
    return text.str();
}

}  // namespace stats
