// Operation sequences decoded from the fuzz input, checked against a simple reference model
// after every step; any disagreement aborts with its description.

#include "Scenarios.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string failure = scenario::exerciseGrid(data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "grid fuzzer: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
