#include "explorer/StatsCommand.h"

#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace {

// MemAvailable from /proc/meminfo, or all physical memory where that cannot be read.
std::uint64_t availableMemory() {
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    std::uint64_t kibibytes = 0;
    std::string unit;
    while (meminfo >> key >> kibibytes >> unit) {
        if (key == "MemAvailable:") {
            return kibibytes * 1024;
        }
    }
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    return pages > 0 && pageSize > 0
               ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize)
               : UINT64_MAX;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    StatsEnvironment env(std::cout, std::cerr);
    env.errIsTerminal = ::isatty(STDERR_FILENO) == 1;
    env.hardwareThreads = std::thread::hardware_concurrency();
    env.availableMemory = availableMemory();
    return runStatsCommand(args, env);
}
