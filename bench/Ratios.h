#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <map>
#include <set>
#include <string>
#include <vector>

// Records every run's real time per iteration (or, where the run counts "sites", its seconds
// per site) so that main can print ratios of benchmarks measured in the same run.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    RecordingReporter()
        : ConsoleReporter(::isatty(STDOUT_FILENO) == 1 ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // With repetitions the median stands for the benchmark; without, its one run.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const std::string name = run.run_name.str();
            if (run.error_occurred ||
                (!median && (run.run_type != Run::RT_Iteration || medians.count(name) != 0))) {
                continue;
            }
            if (median) {
                medians.insert(name);
            }
            const auto sites = run.counters.find("sites");
            seconds[name] =
                sites != run.counters.end()
                    ? sites->second.value
                    : run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    std::map<std::string, double> seconds;  // per iteration

private:
    std::set<std::string> medians;
};
