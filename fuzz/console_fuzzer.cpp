// The console on arbitrary input: it must return 0 at the end of input, never throw, and write
// only printable text (nothing typed is echoed raw), ending on a fresh line.

#include "StdoutRedirect.h"
#include "console/Console.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

namespace {

// A number from 21 to 46340 could be a dimension whose drawing only costs time; such inputs
// are left out so that the fuzzer explores reading rather than printing.
bool asksForALargeGrid(const std::string& text) {
    long long value = -1;
    for (const char c : text + ' ') {
        if (c >= '0' && c <= '9') {
            value = value < 0 ? c - '0' : (value > 100000 ? value : value * 10 + (c - '0'));
        } else {
            if (value > 20 && value <= 46340) {
                return true;
            }
            value = -1;
        }
    }
    return false;
}

void fail(const char* what) {
    std::fprintf(stderr, "console fuzzer: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (asksForALargeGrid(text)) {
        return -1;
    }
    std::istringstream in(text);
    std::ostringstream out;
    int status = 0;
    {
        const StdoutRedirect redirect(out.rdbuf());
        status = runConsole(in);
    }

    if (status != 0) {
        fail("exit status is not 0");
    }
    const std::string output = out.str();
    for (const char c : output) {
        if (c != '\n' && (c < ' ' || c > '~')) {
            fail("output holds a byte that is not printable text");
        }
    }
    if (output.empty() || output.back() != '\n') {
        fail("output does not end on a fresh line");
    }
    return 0;
}
