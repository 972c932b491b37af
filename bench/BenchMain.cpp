// Runs every benchmark, then prints the ratios the project tracks, each between two benchmarks
// of this same run, and the explorer's peak memory per cell.

#include "Ratios.h"
#include "ReferenceSweep.h"

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

// Peak resident memory of `percolation-stats 4096 1 --threads 1 --boundary B`, in bytes per
// cell.
double explorerBytesPerCell(const char* boundary) {
    char program[] = PERCOLATION_STATS;
    char n[] = "4096";
    char trials[] = "1";
    char threadsOption[] = "--threads";
    char one[] = "1";
    char boundaryOption[] = "--boundary";
    std::string boundaryName(boundary);
    char* argv[] = {program, n, trials, threadsOption, one, boundaryOption, boundaryName.data(),
                    nullptr};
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

constexpr double referenceSeconds = 3;

// Sites per second of `count` processes of the reference loop run side by side, one number each.
std::vector<double> referenceProcesses(unsigned count) {
    // This program's own path: /proc/self/exe would name the shell popen starts.
    std::string self(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", self.data(), self.size() - 1);
    if (length <= 0) {
        return {};
    }
    self.resize(static_cast<std::size_t>(length));
    const std::string command =
        "'" + self + "' --reference-seconds " + std::to_string(referenceSeconds);
    struct Close {
        void operator()(FILE* f) const { ::pclose(f); }
    };
    std::vector<std::unique_ptr<FILE, Close>> children;
    for (unsigned i = 0; i < count; ++i) {
        children.emplace_back(::popen(command.c_str(), "r"));
    }
    std::vector<double> rates;
    for (auto& child : children) {
        double rate = 0;
        if (child && std::fscanf(child.get(), "%lf", &rate) == 1) {
            rates.push_back(rate);
        }
    }
    return rates;
}

// Per core, what independent processes of the reference loop on every core get from the
// machine, against one of them alone.
double independentPerCore(unsigned cores) {
    const std::vector<double> solo = referenceProcesses(1);
    const std::vector<double> all = referenceProcesses(cores);
    if (solo.size() != 1 || all.size() != cores) {
        return -1;
    }
    double total = 0;
    for (const double rate : all) {
        total += rate;
    }
    return total / (cores * solo.front());
}

}  // namespace

int main(int argc, char** argv) {
    // A child of independentPerCore.
    if (argc == 3 && std::strcmp(argv[1], "--reference-seconds") == 0) {
        std::printf("%.1f\n", referenceSitesPerSecond(512, std::atof(argv[2])));
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    // Measured first: a child started later would report this process's own peak as its own.
    const double bytesPerCell = explorerBytesPerCell("open");
    const double torusBytesPerCell = explorerBytesPerCell("periodic");
    const unsigned cores = std::thread::hardware_concurrency();
    const double independent = independentPerCore(cores);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto& t = reporter.seconds;
    auto ratio = [&](const std::string& a, const std::string& b) -> double {
        const auto x = t.find(a);
        const auto y = t.find(b);
        return x == t.end() || y == t.end() ? -1 : x->second / y->second;
    };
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
        ratio("trialLoopPeriodic" + loop, "trialLoopOurs" + loop), "<= 1.3");
    // An iteration runs the same number of trials per thread, so the time ratio of one thread
    // to all of them is the rate ratio per core.
    const double threads = ratio("trialsOnThreads/1/min_time:3.000/real_time", all);
    row(("trials/s on " + std::to_string(cores) + " threads / on 1, per core").c_str(), threads,
        "");
    row(("the same for " + std::to_string(cores) + " reference processes / 1").c_str(), independent,
        "");
    row("threads per core / independent processes per core",
        threads >= 0 && independent > 0 ? threads / independent : -1, ">= 0.95");
    row("console 100 x 100 session / one write per line",
        ratio("consoleSession/real_time", "writePerLineFloor/real_time"), "<= 1.3");
    for (const char* n : {"512", "4096"}) {
        const std::string suffix = std::string("/") + n + "/min_time:2.000/real_time";
        row((std::string("sweep N = ") + n + ", per site: ours / reference").c_str(),
            ratio("sweepOurs" + suffix, "sweepReference" + suffix),
            std::strcmp(n, "512") == 0 ? "<= 1.1" : "<= 1.0");
    }
    for (const char* n : {"512", "4096"}) {
        const std::string suffix = std::string("/") + n + "/min_time:2.000/real_time";
        row((std::string("sweep N = ") + n + ", its order stored beforehand / reference").c_str(),
            ratio("sweepStoredOrder" + suffix, "sweepReference" + suffix), "");
    }
    for (const char* n : {"512", "4096"}) {
        const std::string suffix = std::string("/") + n + "/min_time:2.000/real_time";
        row((std::string("sweep N = ") + n + ", per site: ours / before lattices").c_str(),
            ratio("sweepOurs" + suffix, "sweepBaseline" + suffix), "<= 1.05");
    }
    const std::string flat = "/min_time:2.000/real_time";
    auto lattice = [&](int kind, int model, int n) {
        return "latticeSweep/" + std::to_string(kind) + "/" + std::to_string(model) + "/" +
               std::to_string(n) + flat;
    };
    row("sweep N = 512, per opened element: square bonds / sites",
        ratio(lattice(0, 1, 512), lattice(0, 0, 512)), "<= 1.3");
    row("sweep, per opened site: cubic 64^3 / square 512^2",
        ratio(lattice(3, 0, 64), lattice(0, 0, 512)), "<= 1.5");
    row("torus N = 512, per site: ours / before lattices",
        ratio("torusOurs" + flat, "torusBaseline" + flat), "<= 1.05");
    const char* names[] = {"square", "triangular", "honeycomb", "cubic"};
    for (int kind = 0; kind < 4; ++kind) {
        for (int model = 0; model < 2; ++model) {
            const auto x = t.find(lattice(kind, model, kind == 3 ? 64 : 512));
            if (x != t.end()) {
                std::printf("%-58s %8.1f\n",
                            (std::string(names[kind]) + (model == 0 ? " sites" : " bonds") +
                             ": ns per opened element")
                                .c_str(),
                            x->second * 1e9);
            }
        }
    }
    for (const char* n : {"512", "1024", "2048", "4096", "8192"}) {
        const auto x = t.find(std::string("sweepOurs/") + n + "/min_time:2.000/real_time");
        if (x != t.end()) {
            std::printf("%-58s %8.1f\n",
                        (std::string("sweep N = ") + n + ": ns per opened site").c_str(),
                        x->second * 1e9);
        }
    }
    // Per opened element: the edges of a trial against the lattice's bonds of a trial.
    const double edges = 2e6;
    const double bonds = 2.0 * 1024 * 1023;
    const auto graphTime = t.find("graphBonds" + flat);
    const auto latticeTime = t.find("latticeBondsObserved" + flat);
    if (graphTime != t.end() && latticeTime != t.end()) {
        row("graph, ER 10^6 nodes c = 4, per edge / square bonds 1024^2",
            (graphTime->second / edges) / (latticeTime->second / bonds), "<= 1.5");
    }
    row("explorer 4096 x 4096, one thread: peak bytes per cell", bytesPerCell, "<= 4.5");
    row("the same on the torus", torusBytesPerCell, "<= 12.5");
    return 0;
}
