#include "arguments/Limits.h"
#include "base/Machine.h"
#include "cli/CommandLine.h"
#include "explorer/StatsCommand.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// What percolation-stats writes on stderr for these arguments, and its exit status.
std::pair<int, std::string> stats(const std::vector<std::string>& args) {
    std::ostringstream out;
    std::ostringstream err;
    StatsEnvironment env(out, err);
    env.availableMemory = 1ULL << 34;
    const int status = runStatsCommand(args, env);
    return {status, err.str()};
}

// The table's ranges are the command line's: the values just inside run, those just outside
// are refused with the table's own words.
TEST(Limits, AreTheCommandLines) {
    struct Case {
        std::vector<std::string> args;
        std::string accepted;
    };
    const std::string overFirst = std::to_string(limits::firstTrial.high + 1);
    std::vector<Case> refused = {
        {{"0", "5"}, "N must be " + limits::side.accepted()},
        {{"46341", "5"}, "N must be " + limits::side.accepted()},
        {{"8", "0"}, "TRIALS must be " + limits::trials.accepted()},
        {{"8", "100000001"}, "TRIALS must be " + limits::trials.accepted()},
        {{"8", "5", "--threads", "0"}, "--threads must be " + limits::threads.accepted()},
        {{"8", "5", "--threads", "4097"}, "--threads must be " + limits::threads.accepted()},
        {{"8", "5", "--points", "1"}, "--points must be " + limits::points.accepted()},
        {{"8", "5", "--points", "1000001"}, "--points must be " + limits::points.accepted()},
        {{"8", "5", "--seed", "18446744073709551616"}, "--seed must be " + limits::seed.accepted()},
        {{"8", "5", "--first-trial", overFirst},
         "--first-trial must be " + limits::firstTrial.accepted()},
        {{"--cost", "5", "--max-n", "7"}, "--max-n must be " + limits::costMaxSide.accepted()},
        {{"--cost", "5", "--max-n", "46341"}, "--max-n must be " + limits::costMaxSide.accepted()},
        {{"--cost", "5", "--budget", "0"},
         std::string("--budget must be ") + limits::acceptedBudget},
        {{"--cost", "5", "--budget", "1e10"},
         std::string("--budget must be ") + limits::acceptedBudget},
        {{"8", "5", "--boundary", "spherical"},
         std::string("--boundary must be ") + limits::acceptedBoundary},
        {{"8,12", "5", "--boundary", "periodic", "--estimate-pc", "--omega", "0"},
         std::string("--omega must be ") + limits::acceptedFitExponent},
        {{"8,12", "5", "--boundary", "periodic", "--estimate-pc", "--exponent-nu", "10.5"},
         std::string("--exponent-nu must be ") + limits::acceptedFitExponent},
        {{"8", "5", "--omega", "2"}, "--omega go with --estimate-pc"},
        {{"4,6,8", "5", "--lattice", "cubic", "--boundary", "periodic", "--estimate-pc",
          "--fit-correction"},
         "--fit-correction is for two dimensions"},
    };
    for (const char* range : {"256", "256:", ":256", "0:16", "300:256", "16:16", "16:2147395601",
                              "-4:16", "16:1e5", "16:32:64"}) {
        refused.push_back({{"8", "5", "--cluster-sizes", "--tau-range", range},
                           std::string("--tau-range must be ") + limits::acceptedTauRange +
                               ", not '" + range + "'"});
    }
    for (const Case& c : refused) {
        const auto [status, err] = stats(c.args);
        EXPECT_EQ(status, 2) << c.args.back();
        EXPECT_NE(err.find(c.accepted), std::string::npos) << err;
    }
    const std::vector<std::vector<std::string>> accepted = {
        {"1", "1", "--threads", "1", "--points", "2", "--seed", "0"},
        {"2", "3", "--threads", "4096", "--points", "1000", "--first-trial",
         std::to_string(limits::firstTrial.high)},
        {"3", "2", "--seed", "18446744073709551615", "--boundary", "periodic"},
        {"--cost", "1", "--max-n", "8", "--budget", "1e9"},
        {"8,12", "5", "--boundary", "periodic", "--estimate-pc", "--exponent-nu", "10", "--omega",
         "1e-3"},
        {"4", "1", "--cluster-sizes", "--tau-range", "1:2147395600"},
    };
    for (const auto& args : accepted) {
        EXPECT_EQ(stats(args).first, 0) << stats(args).second;
    }
}

TEST(Limits, ReadWholeTextsInRangeOnly) {
    EXPECT_EQ(limits::checkSide("46340"), 46340);
    for (const char* text :
         {"", "0", "46341", "-1", "+5", " 5", "5 ", "5x", "1e3", "99999999999"}) {
        EXPECT_FALSE(limits::checkSide(text)) << text;
    }
    EXPECT_EQ(limits::checkSeed("18446744073709551615"), ~0ULL);
    EXPECT_FALSE(limits::checkSeed("18446744073709551616"));
    EXPECT_FALSE(limits::checkSeed("-1"));
    EXPECT_EQ(limits::trialCount(10).high, 100);
    EXPECT_EQ(limits::refusal("n", limits::side.accepted(), "0"),
              "n must be a whole number from 1 to 46340, not 0");
}

// Arguments shown in a message never carry raw bytes; those in a command to run can be pasted.
TEST(Limits, ArgumentsAreShownSafelyAndSuggestedPastably) {
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"run.json", "'run.json'", "'run.json'"},
        {"it's.json", "'it\\x27s.json'", "'it'\\''s.json'"},
        {"\x1b[2J", "'\\x1b[2J'", "'\\x1b[2J'"},
        {"", "''", "''"},
    };
    for (const auto& [text, shown, suggested] : cases) {
        EXPECT_EQ(shownArgument(text), shown) << text;
        EXPECT_EQ(shellArgument(text), suggested) << text;
    }
}

// --time-limit takes seconds, units, or a job's time as Slurm writes it.
TEST(Limits, ReadDurations) {
    const std::pair<const char*, double> read[] = {
        {"90", 90},          {"2.5", 2.5},           {"90s", 90},
        {"45m", 2700},       {"1.5h", 5400},         {"2d", 172800},
        {"10:30", 630},      {"1:02:03", 3723},      {"1-12", 129600},
        {"1-00:30", 88200},  {"2-01:00:05", 176405}, {"90:00", 5400},
        {"48:00:00", 172800}};
    for (const auto& [text, seconds] : read) {
        EXPECT_EQ(limits::checkDuration(text), seconds) << text;
    }
    for (const char* text :
         {"", "0", "0s", "-5", "5x", "m", "1:2:3:4", "1-", "-1:00", "1:-2", "400d", "1e400", ":30",
          "1::2", " 5", "1:60", "1:00:60", "1-24:00", "1-00:60"}) {
        EXPECT_FALSE(limits::checkDuration(text)) << text;
    }
}

// --exponent-nu and --omega: above 0 and at most 10, in decimals or as a fraction.
TEST(Limits, ReadFitExponents) {
    const std::pair<const char*, double> read[] = {{"1.5", 1.5},   {"4/3", 4.0 / 3},
                                                   {"10", 10},     {"0.8762", 0.8762},
                                                   {"1e-3", 1e-3}, {"3/0.5", 6}};
    for (const auto& [text, value] : read) {
        EXPECT_EQ(limits::checkFitExponent(text), value) << text;
    }
    for (const char* text : {"", "0", "-1", "10.01", "4/0", "/3", "4/", "1/2/3", "nan", "inf", " 2",
                             "2 ", "0/3", "21/2"}) {
        EXPECT_FALSE(limits::checkFitExponent(text)) << text;
    }
}

// --part K/M, or M with the job array's task counted from the array's first.
TEST(Limits, ReadParts) {
    const auto part = [](const char* text, const std::optional<std::string>& task = std::nullopt,
                         const std::optional<std::string>& least = std::nullopt) {
        const auto p = limits::checkPart(text, task, least);
        return p ? std::to_string(p->k) + "/" + std::to_string(p->m) : std::string("none");
    };
    EXPECT_EQ(part("3/8"), "3/8");
    EXPECT_EQ(part("8", "0", "0"), "1/8");
    EXPECT_EQ(part("8", "8", "1"), "8/8");
    EXPECT_EQ(part("8", "7"), "8/8") << "no SLURM_ARRAY_TASK_MIN: counted from 0";
    // An array with a step (--array=1-7:2) counts its tasks by it.
    EXPECT_EQ(limits::checkPart("4", std::string("7"), std::string("1"), std::string("2"))->k, 4);
    EXPECT_FALSE(limits::checkPart("4", std::string("4"), std::string("1"), std::string("2")));
    EXPECT_FALSE(limits::checkPart("4", std::string("9"), std::string("1"), std::string("2")));
    for (const auto& [text, task] :
         std::vector<std::pair<const char*, const char*>>{{"9/8", nullptr},
                                                          {"0/8", nullptr},
                                                          {"8", nullptr},
                                                          {"8", "8"},
                                                          {"3/", nullptr},
                                                          {"/8", nullptr},
                                                          {"1/10001", nullptr},
                                                          {"8", "x"}}) {
        EXPECT_EQ(part(text, task ? std::optional<std::string>(task) : std::nullopt), "none")
            << text << " " << (task ? task : "");
    }
}

// The one thread policy of the command lines, MPI and Python: memory lowers the threads, asked
// or not, with a note; only a grid that does not fit once is refused. Python refused the asked
// threads outright and left the threads' overhead out.
TEST(Limits, ThreadsFollowMemory) {
    const std::uint64_t grid = 1 << 20;
    struct Case {
        const char* what;
        std::optional<int> asked;
        std::int64_t trials;
        std::uint64_t available;
        std::uint64_t overhead;
        int threads;
        const char* note;  // part of it, or nullptr for none
    };
    const Case cases[] = {
        {"memory for three", std::nullopt, 100, 3 * grid + 400, 0, 3, "running 3 threads, not 8"},
        {"fewer trials than threads", std::nullopt, 2, 64 * grid, 0, 2, nullptr},
        {"asked for more than fit", 4, 100, 3 * grid + 400, 0, 3, "running 3 threads, not 4"},
        {"asked for fewer", 2, 100, 64 * grid, 0, 2, nullptr},
        {"the overhead counted", std::nullopt, 100, 4 * grid + 400, grid, 2,
         "memory holds 2 grids of 8 x 8 (2.0 MiB each"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        stats::ThreadDemand demand{c.asked, c.trials, grid, 400, 400, "8 x 8", ""};
        const auto choice = stats::chooseThreads(demand, {8, c.available, c.overhead});
        EXPECT_FALSE(choice.refusal);
        EXPECT_EQ(choice.threads, c.threads);
        if (c.note == nullptr) {
            EXPECT_FALSE(choice.note);
        } else {
            ASSERT_TRUE(choice.note);
            EXPECT_NE(choice.note->find(c.note), std::string::npos) << *choice.note;
        }
    }
    const auto refused =
        stats::chooseThreads({std::nullopt, 1, grid, 4, 4, "8 x 8", ""}, {8, grid / 2, 0});
    ASSERT_TRUE(refused.refusal);
    EXPECT_EQ(*refused.refusal,
              "a 8 x 8 grid needs 1.0 MiB per thread, but 0.5 MiB of memory is available");
}

}  // namespace
