#include "arguments/Limits.h"
#include "explorer/StatsCommand.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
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
    const std::vector<Case> refused = {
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
    };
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

TEST(Limits, ThreadsFollowMemoryUnlessAsked) {
    const std::uint64_t grid = 1 << 20;
    EXPECT_EQ(limits::chooseThreads(std::nullopt, 100, 8, grid, 8, 3 * grid + 400).threads, 3);
    EXPECT_EQ(limits::chooseThreads(std::nullopt, 2, 8, grid, 8, 64 * grid).threads, 2);
    const auto refused = limits::chooseThreads(4, 100, 8, grid, 8, 3 * grid + 400);
    ASSERT_TRUE(refused.refusal);
    EXPECT_NE(refused.refusal->find("4 threads need"), std::string::npos) << *refused.refusal;
    EXPECT_TRUE(limits::chooseThreads(std::nullopt, 1, 8, grid, 8, grid / 2).refusal);
}

}  // namespace
