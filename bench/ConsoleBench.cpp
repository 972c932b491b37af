// A scripted console session on 100 x 100 grids (random openings until each percolates, three
// trials) written to /dev/null, against the floor of writing the same bytes with one write per
// line, which the per-line flush makes the least any console can do.

#include "StdoutRedirect.h"
#include "console/Console.h"
#include "core/Percolation.h"
#include "engine/ThresholdTrials.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string& script() {
    static const std::string text = [] {
        std::string s;
        for (int trial = 0; trial < 3; ++trial) {
            const int n = 100;
            s += "100\n";
            Percolation grid(n, false, false);
            ShuffledOrder order = trialOrder(n, 100, static_cast<std::uint64_t>(trial));
            while (!grid.percolates()) {
                const auto cell = static_cast<int>(order.next());
                s += std::to_string(cell / n) + ' ' + std::to_string(cell % n) + '\n';
                grid.doOpen(cell / n, cell % n);
            }
        }
        return s;
    }();
    return text;
}

void consoleSession(benchmark::State& state) {
    std::filebuf devNull;
    devNull.open("/dev/null", std::ios::out);
    std::int64_t bytes = 0;
    for (auto _ : state) {
        std::istringstream in(script());
        const StdoutRedirect redirect(&devNull);
        runConsole(in);
    }
    {
        std::ostringstream out;
        std::istringstream in(script());
        const StdoutRedirect redirect(out.rdbuf());
        runConsole(in);
        bytes = static_cast<std::int64_t>(out.str().size());
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}

void writePerLineFloor(benchmark::State& state) {
    std::ostringstream out;
    {
        std::istringstream in(script());
        const StdoutRedirect redirect(out.rdbuf());
        runConsole(in);
    }
    const std::string text = out.str();
    std::vector<std::pair<std::size_t, std::size_t>> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size() - 1) + 1;
        lines.emplace_back(start, end - start);
        start = end;
    }
    const int fd = ::open("/dev/null", O_WRONLY);
    for (auto _ : state) {
        for (const auto& [start, size] : lines) {
            benchmark::DoNotOptimize(::write(fd, text.data() + start, size));
        }
    }
    ::close(fd);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

}  // namespace

BENCHMARK(consoleSession)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(writePerLineFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
