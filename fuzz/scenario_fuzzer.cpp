// Operation sequences decoded from the fuzz input, checked against a simple reference model
// after every step; any disagreement aborts with its description. Built once per scenario, with
// SCENARIO naming its function in Scenarios.h.

#include "Scenarios.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string failure = scenario::SCENARIO(data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "fuzzer: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
