#include "console/Console.h"

#include "CaptureStdout.h"
#include "ConsoleEvents.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

struct Case {
    const char* name;
    std::string input;
    std::vector<std::string> events;
};

TEST(Console, ReadsIntegersAsFormattedExtractionDoes) {
    static const char binary[] = "\0\x01\xff\x1b[2J 1 0 0";
    const std::string binaryBytes(binary, sizeof binary - 1);
    const std::vector<Case> cases = {
        {"pair over two lines",
         "1\n0\n0\n",
         {"printGrid():1", "openning row = 0, col = 0", "printGrid():1", "Percolates!"}},
        {"signs",
         "+1 -0 +0\n",
         {"printGrid():1", "openning row = 0, col = 0", "printGrid():1", "Percolates!"}},
        {"trailing letters wait for the next read",
         "1abc 1 0 0\n",
         {"printGrid():1", badPairLine(0), "printGrid():1", "openning row = 0, col = 0",
          "printGrid():1", "Percolates!"}},
        {"hexadecimal is decimal zero then a bad word",
         "0x10 1 0 0",
         {"printGrid():0", badPairLine(-1), "printGrid():1", "openning row = 0, col = 0",
          "printGrid():1", "Percolates!"}},
        {"lone sign",
         "- + 1 0 0",
         {badDimensionLine, badDimensionLine, "printGrid():1", "openning row = 0, col = 0",
          "printGrid():1", "Percolates!"}},
        {"binary bytes",
         binaryBytes,
         {badDimensionLine, "printGrid():1", "openning row = 0, col = 0", "printGrid():1",
          "Percolates!"}},
        {"number too large for int is one bad word",
         "99999999999 1 0 0",
         {badDimensionLine, "printGrid():1", "openning row = 0, col = 0", "printGrid():1",
          "Percolates!"}},
        {"bad column ends the trial, the rest is read next",
         "2 0 99999999999 1 0 0",
         {"printGrid():2", badPairLine(1), "printGrid():1", "openning row = 0, col = 0",
          "printGrid():1", "Percolates!"}},
        {"bad word at the end of input", "2 abc", {"printGrid():2", badPairLine(1)}},
        {"out of range, then in range without a prompt",
         "2 2 0 0 0 1 0",
         {"printGrid():2", "openning row = 2, col = 0",
          "Row or column is out of range. Must be 0 to 1. Please try again.",
          "openning row = 0, col = 0", "printGrid():2", "openning row = 1, col = 0",
          "printGrid():2", "Percolates!"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream in(c.input);
        CaptureStdout out;
        EXPECT_EQ(runConsole(in), 0);
        EXPECT_EQ(consoleEvents(out.take()), c.events);
    }
}

TEST(Console, MessagesNeverRepeatWhatWasTyped) {
    std::istringstream in("\x1b]0;owned\x07 2 \x1b[31m");
    CaptureStdout out;
    runConsole(in);
    const std::string text = out.take();
    EXPECT_EQ(text.find('\x1b'), std::string::npos);
    EXPECT_EQ(text.find("owned"), std::string::npos);
}

TEST(Console, EndOfInputLeavesAFreshLine) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"",
         "Union Find Percolation: Interactive Mode\n"
         "Enter a grid dimension (start small=3, large=20): \n"},
        {"0 5 5",
         "Union Find Percolation: Interactive Mode\n"
         "Enter a grid dimension (start small=3, large=20): printGrid():0(o means open)\n"
         "   \n    \n  \n"
         "Enter a row# and col# (0 to -1)  to open in the 0 by 0 grid: "
         "openning row = 5, col = 5\n"
         "Row or column is out of range. Must be 0 to -1. Please try again.\n"},
    };
    for (const auto& [input, expected] : cases) {
        std::istringstream in(input);
        CaptureStdout out;
        runConsole(in);
        EXPECT_EQ(out.take(), expected);
    }
}

TEST(ConsoleCommand, UsageErrorsAreOneLineAndStatusTwo) {
    struct Usage {
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<Usage> cases = {
        {{"--bogus"}, "percolation: unknown option '--bogus' (see --help)\n"},
        {{"3"}, "percolation: unexpected argument '3' (see --help)\n"},
        {{"--stats", "extra"}, "percolation: unexpected argument 'extra' (see --help)\n"},
        {{"--trace=maybe"},
         "percolation: option '--trace' takes no value, not 'maybe' (see --help)\n"},
        {{"\x1b[2J"}, "percolation: unexpected argument '\\x1b[2J' (see --help)\n"},
        {{"-\xff"}, "percolation: unknown option '-\\xff' (see --help)\n"},
    };
    for (const Usage& c : cases) {
        SCOPED_TRACE(c.message);
        std::istringstream in("3\n0 0\n");
        std::ostringstream out;
        std::ostringstream err;
        CaptureStdout console;
        EXPECT_EQ(runConsoleCommand(c.args, in, out, err), 2);
        EXPECT_EQ(err.str(), c.message);
        EXPECT_EQ(out.str(), "");
        EXPECT_EQ(console.take(), "") << "the console does not start";
    }
}

TEST(ConsoleCommand, HelpVersionAndOptions) {
    std::istringstream none;
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(runConsoleCommand({"--help"}, none, out, err), 0);
    EXPECT_EQ(out.str().rfind("Usage: percolation [OPTIONS]\n", 0), 0U);
    EXPECT_NE(out.str().find("--stats"), std::string::npos);
    out.str("");
    EXPECT_EQ(runConsoleCommand({"--version"}, none, out, err), 0);
    EXPECT_EQ(out.str(), std::string("percolation ") + PERCOLATION_VERSION + "\n");
    EXPECT_EQ(err.str(), "");

    // Options in any order, each once or more: the same session.
    CaptureStdout console;
    std::istringstream a("2\n0 0\n1 0\n");
    EXPECT_EQ(runConsoleCommand({"--stats", "--compress"}, a, out, err), 0);
    const std::string first = console.take();
    std::istringstream b("2\n0 0\n1 0\n");
    EXPECT_EQ(runConsoleCommand({"--compress", "--stats", "--stats"}, b, out, err), 0);
    EXPECT_EQ(console.take(), first);
    EXPECT_NE(first.find("\ntrial stats: open = 2, groups = 1, "), std::string::npos) << first;
}

}  // namespace
