#include "explorer/stats/Resources.h"

#include "explorer/CostGrowth.h"
#include "explorer/Study.h"
#include "explorer/ThresholdTrials.h"
#include "explorer/stats/Plan.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <string>

namespace stats {

namespace {

std::string gibibytes(std::uint64_t bytes) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(1) << static_cast<double>(bytes) / (1ULL << 30)
         << " GiB";
    return text.str();
}

}  // namespace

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

int threadsFor(const Plan& plan, int n, const Machine& machine) {
    const std::uint64_t perThread =
        plan.command == Command::cost ? trialBytes(n) : studyTrialBytes(n, plan.boundary);
    const std::uint64_t results = static_cast<std::uint64_t>(plan.trials) * sizeof(int);
    const std::uint64_t room =
        machine.availableMemory > results ? machine.availableMemory - results : 0;
    const std::uint64_t fits = room / perThread;

    std::int64_t threads = plan.threads ? *plan.threads : std::max(1U, machine.hardwareThreads);
    threads = std::min(threads, plan.trials);
    if (!plan.threads) {
        const auto fitting = static_cast<std::int64_t>(
            std::min<std::uint64_t>(fits, static_cast<std::uint64_t>(limits().maxThreads)));
        threads = std::min(threads, std::max<std::int64_t>(fitting, 1));
    }
    if (static_cast<std::uint64_t>(threads) > fits) {
        std::string message = "a " + std::to_string(n) + " x " + std::to_string(n) +
                              " grid needs " + gibibytes(perThread) + " per thread";
        if (threads > 1) {
            message += ", " + std::to_string(threads) + " threads need " +
                       gibibytes(perThread * static_cast<std::uint64_t>(threads));
        }
        throw RunError(message + ", but " + gibibytes(machine.availableMemory) +
                       " of memory is available");
    }
    return static_cast<int>(threads);
}

}  // namespace stats
