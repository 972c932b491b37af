/*
 * Reads from the kernel, the cgroup files and the environment how many CPUs and how much memory
 * this process may use, then picks a thread count that fits. The small readers return an empty
 * optional where a source sets no limit or can't be read, and the public functions take the
 * minimum over those that do. A limit that is present but zero still counts. Nothing is cached, so
 * two calls may give different memory figures as usage changes. The final choice works only on the
 * demand and machine figures passed to it and makes no system reads of its own.
 */
#include "base/Machine.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace stats {

namespace {

// The first whole number in a file, if it has one.
std::optional<std::uint64_t> numberIn(const std::string& file) {
    std::ifstream in(file);
    std::uint64_t value = 0;
    // A missing file and the word "max" both fail this extraction, so callers see either as no
    // limit.
    if (in >> value) {
        return value;
    }
    return std::nullopt;
}

// A positive whole number at the start of an environment variable, if it is set to one
// (SLURM's "2(x3)" counts as 2).
std::optional<unsigned> fromEnvironment(const char* name) {
    const char* text = std::getenv(name);
    if (text == nullptr) {
        return std::nullopt;
    }
    unsigned value = 0;
    const char* end = text + std::strlen(text);
    const auto [at, error] = std::from_chars(text, end, value);
    // Trailing text is ignored, but a leading blank or sign, a zero or a number too large for
    // unsigned makes the variable count as unset.
    if (error != std::errc() || at == text || value == 0) {
        return std::nullopt;
    }
    return value;
}

// The cgroup directories of this process for `controller` ("" for version 2), innermost
// first, ending at the mount point: each limit on the way up applies, and inside a container
// the process's own group is often what is mounted there.
std::vector<std::string> cgroupDirectories(const std::string& controller) {
    std::ifstream in("/proc/self/cgroup");
    std::string line;
    std::vector<std::string> directories;
    while (std::getline(in, line)) {
        // Each line reads "id:controllers:path", and version 2 leaves the middle field empty, as
        // in "0::/a/b".
        const auto first = line.find(':');
        const auto second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos) {
            continue;
        }
        const std::string controllers = line.substr(first + 1, second - first - 1);
        // The added commas make only whole names match: "cpu" is found in "cpu,cpuacct" but not in
        // "cpuset".
        const bool match =
            controller.empty()
                ? controllers.empty()
                : ("," + controllers + ",").find("," + controller + ",") != std::string::npos;
        if (!match) {
            continue;
        }
        const std::string mount =
            controller.empty() ? "/sys/fs/cgroup" : "/sys/fs/cgroup/" + controller;
        // "/a/b" gives the mount plus "/a/b", then the mount plus "/a"; the path is then empty and
        // the loop ends. A bare "/" skips the loop, leaving just the mount itself.
        for (std::string path = line.substr(second + 1); path.size() > 1;
             path = path.substr(0, path.rfind('/'))) {
            directories.push_back(mount + path);
        }
        directories.push_back(mount);
    }
    return directories;
}

// Finds the tightest CPU quota over all levels and both cgroup versions, rounding each up: 150000
// us in a period of 100000 us gives 2.
std::optional<unsigned> cgroupCpus() {
    std::optional<unsigned> least;
    auto lower = [&](std::uint64_t quota, std::uint64_t period) {
        if (period > 0) {
            // A quota of 1.5 CPUs keeps two threads busy enough.
            const auto cpus =
                static_cast<unsigned>(std::max<std::uint64_t>(1, (quota + period - 1) / period));
            least = least ? std::min(*least, cpus) : cpus;
        }
    };
    for (const std::string& directory : cgroupDirectories("")) {
        std::ifstream in(directory + "/cpu.max");
        std::string quota;
        std::uint64_t period = 0;
        if (in >> quota >> period && quota != "max") {
            lower(std::strtoull(quota.c_str(), nullptr, 10), period);
        }
    }
    for (const std::string& directory : cgroupDirectories("cpu")) {
        std::ifstream in(directory + "/cpu.cfs_quota_us");
        long long quota = -1;
        const auto period = numberIn(directory + "/cpu.cfs_period_us");
        // Version 1 writes -1 for no quota, which is why the value is read as signed and only
        // positive ones count.
        if (in >> quota && quota > 0 && period) {
            lower(static_cast<std::uint64_t>(quota), *period);
        }
    }
    return least;
}

// Compares what is left at each level, not the limits themselves, because a parent's usage
// includes its other children. With 1 of 8 GiB used inside and 6 of 10 GiB used in the parent, the
// answer is 4 GiB, not 7.
std::optional<std::uint64_t> cgroupMemory() {
    std::optional<std::uint64_t> least;
    auto lower = [&](std::optional<std::uint64_t> limit, std::optional<std::uint64_t> usage) {
        if (limit) {
            const std::uint64_t used = usage.value_or(0);
            // Usage can reach or pass the limit, and the unsigned subtraction would then wrap to a
            // huge number.
            const std::uint64_t left = used < *limit ? *limit - used : 0;
            least = least ? std::min(*least, left) : left;
        }
    };
    for (const std::string& directory : cgroupDirectories("")) {
        lower(numberIn(directory + "/memory.max"), numberIn(directory + "/memory.current"));
    }
    for (const std::string& directory : cgroupDirectories("memory")) {
        // Version 1 writes "no limit" as a number near 2^63.
        const auto limit = numberIn(directory + "/memory.limit_in_bytes");
        if (limit && *limit < (1ULL << 62)) {
            lower(limit, numberIn(directory + "/memory.usage_in_bytes"));
        }
    }
    return least;
}

// What RLIMIT_AS leaves of the address space beyond what the process already maps.
std::optional<std::uint64_t> addressSpaceLeft() {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return std::nullopt;
    }
    std::ifstream status("/proc/self/status");
    std::uint64_t mapped = 0;
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmSize:", 0) == 0) {
            // The 7 skips "VmSize:", strtoull skips the blanks after it, and the figure is in kB.
            mapped = std::strtoull(line.c_str() + 7, nullptr, 10) * 1024;
        }
    }
    const auto cap = static_cast<std::uint64_t>(limit.rlim_cur);
    return cap > mapped ? cap - mapped : 0;
}

std::uint64_t machineMemory() {
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    std::uint64_t kibibytes = 0;
    std::string unit;
    // Takes three words at a time, so it relies on the lines up to MemAvailable each having a
    // unit.
    while (meminfo >> key >> kibibytes >> unit) {
        if (key == "MemAvailable:") {
            return kibibytes * 1024;
        }
    }
    // Without MemAvailable, total physical memory stands in; failing that too, the largest value
    // lets any other limit win the minimum.
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    return pages > 0 && pageSize > 0
               ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize)
               : UINT64_MAX;
}

}  // namespace

// The affinity count replaces the hardware count, while the later limits can only lower it: 16
// CPUs in the mask, a quota of 4 and OMP_NUM_THREADS=8 give 4.
unsigned usableCpus() {
    unsigned cpus = std::max(1U, std::thread::hardware_concurrency());
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof(set), &set) == 0) {
        cpus = static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
    }
    for (const auto limit : {cgroupCpus(), fromEnvironment("SLURM_CPUS_PER_TASK"),
                             fromEnvironment("OMP_NUM_THREADS")}) {
        if (limit) {
            cpus = std::min(cpus, *limit);
        }
    }
    return cpus;
}

std::uint64_t availableMemory() {
    std::uint64_t bytes = machineMemory();
    for (const auto limit : {cgroupMemory(), addressSpaceLeft()}) {
        if (limit) {
            bytes = std::min(bytes, *limit);
        }
    }
    return bytes;
}

std::uint64_t threadOverhead() {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return 0;
    }
    // An unlimited or unreadable stack limit counts as 8 MiB, which makes the total 136 MiB.
    struct rlimit stack {};
    const std::uint64_t stackBytes =
        ::getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY
            ? static_cast<std::uint64_t>(stack.rlim_cur)
            : 8ULL << 20;
    // glibc reserves a 64 MiB arena for a new thread, mapping twice that while it aligns it.
    return stackBytes + (128ULL << 20);
}

Machine thisMachine() {
    // The values fill Machine by position, so they must stay in the order of its fields; the two
    // byte counts would swap without an error.
    return {usableCpus(), availableMemory(), threadOverhead()};
}

// Divides the memory left after the shared part by the full cost of a thread, which must be above
// zero. With 10 GiB available, 2 shared and 3 per thread, 8 / 3 gives 2 threads, so a run wanting
// 8 gets 2 and a note.
ThreadChoice chooseThreads(const ThreadDemand& demand, const Machine& machine) {
    const std::uint64_t perThread = demand.perThread + machine.threadOverhead;
    const std::uint64_t room =
        machine.availableMemory > demand.shared ? machine.availableMemory - demand.shared : 0;
    const std::uint64_t fits = room / perThread;
    ThreadChoice choice;
    if (fits == 0) {
        // The message leaves the results out of the "beside" figure, although they did reduce the
        // room.
        choice.refusal = "a " + demand.grid + " grid" + demand.with + " needs " +
                         gibibytes(perThread) + " per thread" +
                         (demand.shared > demand.results
                              ? " and " + gibibytes(demand.shared - demand.results) + " beside"
                              : "") +
                         ", but " + gibibytes(machine.availableMemory) + " of memory is available";
        return choice;
    }
    std::int64_t wanted = demand.asked
                              ? *demand.asked
                              : static_cast<std::int64_t>(std::max(1U, machine.hardwareThreads));
    // Zero or negative requests and trial counts end up as 1.
    wanted = std::max<std::int64_t>(1, std::min(wanted, demand.trials));
    // The minimum is taken in 64 bits before narrowing, since `fits` can be far beyond an int.
    choice.threads =
        static_cast<int>(std::min<std::uint64_t>(static_cast<std::uint64_t>(wanted), fits));
    // `wanted` is already capped by the trials, so asking for 8 threads on 3 trials gives no note
    // unless memory holds fewer than 3.
    if (choice.threads < wanted) {
        choice.note =
            "memory holds " + std::to_string(choice.threads) +
            (choice.threads == 1 ? " grid of " : " grids of ") + demand.grid + demand.with + " (" +
            gibibytes(perThread) + " each, " + gibibytes(machine.availableMemory) +
            " available): running " + std::to_string(choice.threads) +
            (choice.threads == 1 ? " thread" : " threads") + ", not " + std::to_string(wanted);
    }
    return choice;
}

}  // namespace stats
