// Runs every benchmark, then prints the ratios the project tracks, each between two benchmarks
// of this same run, and the explorer's peak memory per cell.

#include "Ratios.h"

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <thread>

extern char** environ;

namespace {

// Peak resident memory of `percolation-stats 4096 1 --threads 1`, in bytes per cell.
double explorerBytesPerCell() {
    char program[] = PERCOLATION_STATS;
    char n[] = "4096";
    char trials[] = "1";
    char threadsOption[] = "--threads";
    char one[] = "1";
    char* argv[] = {program, n, trials, threadsOption, one, nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 0x1 /* O_WRONLY */, 0);
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        return -1;
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    return static_cast<double>(usage.ru_maxrss) * 1024 / (4096.0 * 4096.0);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    // Measured first: a child started later would report this process's own peak as its own.
    const double bytesPerCell = explorerBytesPerCell();
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto& t = reporter.seconds;
    auto ratio = [&](const std::string& a, const std::string& b) -> double {
        const auto x = t.find(a);
        const auto y = t.find(b);
        return x == t.end() || y == t.end() ? -1 : x->second / y->second;
    };
    const unsigned cores = std::thread::hardware_concurrency();
    const std::string all =
        "trialsOnThreads/" + std::to_string(cores) + "/min_time:3.000/real_time";

    std::printf("\n%-58s %8s %8s\n", "ratio (same run)", "measured", "target");
    auto row = [](const char* what, double value, const char* target) {
        if (value >= 0) {
            std::printf("%-58s %8.3f %8s\n", what, value, target);
        }
    };
    for (const char* n : {"1048576", "16777216"}) {
        const std::string suffix = std::string("/") + n + "/real_time";
        const std::string label = std::string("union-find N = ") + n;
        row((label + ": ours / Boost").c_str(),
            ratio("unionFindOurs" + suffix, "unionFindBoost" + suffix), "<= 1.0");
        row((label + ": ours / minimal").c_str(),
            ratio("unionFindOurs" + suffix, "unionFindMinimal" + suffix), "<= 1.3");
    }
    const std::string loop = "/min_time:2.000/real_time";
    row("trial loop N = 512, time per site: ours / minimal",
        ratio("trialLoopOurs" + loop, "trialLoopMinimal" + loop), "<= 1.0");
    row("trial loop N = 512: ours / the console grid's loop",
        ratio("trialLoopOurs" + loop, "trialLoopConsoleGrid" + loop), "<= 0.8");
    row("trial loop N = 512, per site: periodic / open",
        ratio("trialLoopPeriodic" + loop, "trialLoopOurs" + loop), "<= 1.4");
    // An iteration runs the same number of trials per thread, so the time ratio of one thread
    // to all of them is the rate ratio per core.
    row(("trials/s on " + std::to_string(cores) + " threads / on 1, per core").c_str(),
        ratio("trialsOnThreads/1/min_time:3.000/real_time", all), ">= 0.8");
    row("console 100 x 100 session / one write per line",
        ratio("consoleSession/real_time", "writePerLineFloor/real_time"), "<= 1.3");
    row("explorer 4096 x 4096, one thread: peak bytes per cell", bytesPerCell, "<= 8.5");
    return 0;
}
