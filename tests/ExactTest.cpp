#include "Models.h"
#include "PublishedTotals.h"
#include "analysis/ThresholdStatistics.h"
#include "base/Interrupt.h"
#include "exact/ExactFigures.h"
#include "exact/LatticeCounts.h"
#include "exact/LatticeWrapping.h"
#include "exact/Residues.h"
#include "exact/SpanningCounts.h"
#include "exact/WrappingCounts.h"
#include "explorer/ExactCommand.h"
#include "explorer/stats/Resources.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

TEST(SpanningCounts, EqualEveryConfigurationCounted) {
    for (const int n : {1, 2, 3, 4}) {
        SCOPED_TRACE(n);
        const std::vector<std::uint64_t> brute = model::spanningByCount(n);
        const SpanningCounts exact = spanningCounts(n);
        ASSERT_EQ(exact.spanning.size(), brute.size());
        for (std::size_t k = 0; k < brute.size(); ++k) {
            EXPECT_EQ(exact.spanning[k].decimal(), std::to_string(brute[k])) << "k = " << k;
        }
    }
}

// What holds exactly at every size: no k < n spans, the n columns are the only spanning
// configurations of n sites, those of n + 1 are counted by hand, any n² - 1 sites span (n > 1),
// the full grid does, and no more
// configurations span than there are.
TEST(SpanningCounts, HoldWhatIsKnownExactly) {
    for (const int n : {2, 5, 7, 9}) {
        SCOPED_TRACE(n);
        const SpanningCounts exact = spanningCounts(n);
        const auto cells = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
        for (std::size_t k = 0; k < static_cast<std::size_t>(n); ++k) {
            EXPECT_EQ(exact.spanning[k].decimal(), "0");
        }
        EXPECT_EQ(exact.spanning[static_cast<std::size_t>(n)].decimal(), std::to_string(n));
        // n + 1 sites: a column and any other site, or two half columns side by side joined
        // at a row strictly inside.
        const std::size_t side = static_cast<std::size_t>(n);
        EXPECT_EQ(exact.spanning[side + 1].decimal(),
                  std::to_string(side * (cells - side) + 2 * (side - 1) * (side - 2)));
        EXPECT_EQ(exact.spanning[cells - 1].decimal(), std::to_string(cells));
        EXPECT_EQ(exact.spanning[cells].decimal(), "1");
        const ExactFigures f = exactFigures(exact);
        for (const double given : f.spansGiven) {
            EXPECT_GE(given, 0);
            EXPECT_LE(given, 1 + 1e-12);
        }
        double total = 0;
        for (const BigCount& count : exact.spanning) {
            total += count.toDouble();
        }
        EXPECT_LE(total, std::ldexp(1.0, static_cast<int>(cells)));
    }
}

TEST(SpanningCounts, AddUpToThePublishedTotals) {
    for (const published::Total& total : published::spanningTotals) {
        if (total.n <= 9) {
            published::expectSpanningTotal(total);
        }
    }
}

TEST(SpanningCounts, StopWithinTheirMemory) {
    EXPECT_THROW(spanningCounts(9, 1 << 20), ExactMemoryExceeded);
    EXPECT_THROW(spanningCounts(9, 4 << 20, 3), ExactMemoryExceeded);  // one thread's refusal
    EXPECT_NO_THROW(spanningCounts(9, std::uint64_t{64} << 20));
    EXPECT_GT(exactBytesEstimate(14), exactBytesEstimate(13));
}

// A cancel flag stops both transfer matrices, on one thread and on several (each thread meets
// the others' barriers on its way out).
TEST(SpanningCounts, StopWhenCancelled) {
    const std::atomic<bool> cancel{true};
    constexpr auto all = std::numeric_limits<std::uint64_t>::max();
    for (const int threads : {1, 3}) {
        EXPECT_THROW(spanningCounts(7, all, threads, 0, &cancel), ExactCancelled);
        EXPECT_THROW(wrappingCounts(5, all, threads, &cancel), ExactCancelled);
    }
}

// The counts do not depend on how many moduli a pass carries or on how many threads share it.
TEST(SpanningCounts, SameForAnyThreadsAndModuliAPass) {
    for (const int n : {6, 9}) {
        SCOPED_TRACE(n);
        const SpanningCounts one =
            spanningCounts(n, std::numeric_limits<std::uint64_t>::max(), 1, 1);
        for (const auto& [threads, lanes] : {std::pair{2, 1}, {3, 2}, {5, 4}, {4, 0}}) {
            SCOPED_TRACE(threads);
            SCOPED_TRACE(lanes);
            const SpanningCounts other =
                spanningCounts(n, std::numeric_limits<std::uint64_t>::max(), threads, lanes);
            EXPECT_EQ(other.largestStateCount, one.largestStateCount);
            ASSERT_EQ(other.spanning.size(), one.spanning.size());
            for (std::size_t k = 0; k < one.spanning.size(); ++k) {
                EXPECT_EQ(other.spanning[k].words, one.spanning[k].words) << "k = " << k;
            }
        }
    }
}

__extension__ using Wide = unsigned __int128;

// value mod m, m = 0 standing for 2^64.
std::uint64_t residueOf(const std::vector<std::uint64_t>& value, std::uint64_t m) {
    if (m == 0) {
        return value[0];
    }
    std::uint64_t r = 0;
    for (std::size_t w = value.size(); w-- > 0;) {
        r = static_cast<std::uint64_t>(((Wide{r} << 64) | value[w]) % m);
    }
    return r;
}

// Values at the words' boundaries and ones that need every modulus come back whole.
TEST(Residues, RebuildEveryValueBelowTheModuli) {
    const std::vector<std::uint64_t> moduli = exact::residueModuli(251.6);  // C(256, 128)
    ASSERT_EQ(moduli.size(), 4U);
    EXPECT_EQ(moduli[0], 0U);
    for (std::size_t i = 1; i < moduli.size(); ++i) {
        EXPECT_LT(moduli[i], std::uint64_t{1} << 63);
        EXPECT_GT(moduli[i], (std::uint64_t{1} << 63) - 10000);
        EXPECT_LT(moduli[i], moduli[i - 1] - 1);
    }
    EXPECT_EQ(exact::residueModuli(63.5).size(), 1U);
    EXPECT_EQ(exact::residueModuli(64.5).size(), 2U);

    const std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
    const std::vector<std::vector<std::uint64_t>> values = {
        {0, 0, 0, 0},
        {1, 0, 0, 0},
        {top, 0, 0, 0},
        {0, 1, 0, 0},
        {top, top, 0, 0},
        {0, 0, 1, 0},
        {5, 0, 0, 1},
        {top, top, top, 0x0fffffffffffffffULL},  // 2^252 - 1, beyond C(256, 128)
        {0x243f6a8885a308d3ULL, 0x13198a2e03707344ULL, 0xa4093822299f31d0ULL,
         0x082efa98ec4e6c89ULL},
    };
    for (const std::vector<std::uint64_t>& value : values) {
        std::vector<std::uint64_t> residues(moduli.size());
        std::transform(moduli.begin(), moduli.end(), residues.begin(),
                       [&](std::uint64_t m) { return residueOf(value, m); });
        EXPECT_EQ(exact::fromResidues(residues, moduli, 4).words, value);
    }
    // Too wide for the words asked.
    EXPECT_THROW(exact::fromResidues({0, 1, 1, 1}, moduli, 1), std::overflow_error);
}

TEST(BigCount, WritesDecimals) {
    const std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
    const std::pair<std::vector<std::uint64_t>, std::string> cases[] = {
        {{0}, "0"},
        {{0, 0, 0}, "0"},
        {{1000000000}, "1000000000"},
        {{top}, "18446744073709551615"},
        {{0, 1}, "18446744073709551616"},
        {{top, top}, "340282366920938463463374607431768211455"},
    };
    for (const auto& [words, text] : cases) {
        EXPECT_EQ(BigCount{words}.decimal(), text);
        EXPECT_DOUBLE_EQ(BigCount{words}.toDouble(), std::stod(text));
    }
}

TEST(ExactFigures, TwoByTwoByHand) {
    // The first two cells opened form a column with chance 1/3; otherwise the third does.
    const ExactFigures f = exactFigures(spanningCounts(2));
    EXPECT_NEAR(f.meanThreshold, 2.0 / 3, 1e-15);
    EXPECT_NEAR(f.stddev, std::sqrt(2.0 / 9) / 4, 1e-15);  // Var K = 22/3 - (8/3)^2
    const auto curve = exactCurve(f, 3);
    ASSERT_EQ(curve.size(), 3U);
    // S = 0, 0, 2, 4, 1, so R(1/2) = (2 + 4 + 1) / 16.
    EXPECT_NEAR(curve[1].second, (2 + 4 + 1) / 16.0, 1e-15);
    EXPECT_EQ(curve[0].second, 0);
    EXPECT_EQ(curve[2].second, 1);
}

struct Result {
    int status = 0;
    std::string out, err;
};

Result exact(const std::vector<std::string>& args, stats::Interrupt* interrupt = nullptr) {
    std::ostringstream out;
    std::ostringstream err;
    Result r;
    r.status = runExactCommand(args, out, err, interrupt);
    r.out = out.str();
    r.err = err.str();
    return r;
}

TEST(ExactCommand, RefusesBadUsageInOneLine) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, "N is missing"},
        {{"0"}, "N must be a whole number from 1 to 16, not '0'"},
        {{"17"}, "N must be a whole number from 1 to 16, not '17'"},
        {{"5x"}, "N must be a whole number from 1 to 16, not '5x'"},
        {{"4", "5"}, "unexpected argument '5'"},
        {{"4", "--points", "1"}, "--points must be a whole number from 2 to 1000000, not '1'"},
        {{"4", "--points"}, "option '--points' needs a value"},
        {{"4", "--plot", ""}, "--plot needs a file name"},
        {{"4", "--frobnicate"}, "unknown option '--frobnicate'"},
        {{"4", "--boundary", "torus"}, "--boundary must be open or periodic, not 'torus'"},
        {{"13", "--boundary", "periodic"},
         "N on the torus must be a whole number from 1 to 12, not '13'"},
        {{"4", "--threads", "0"}, "--threads must be a whole number from 1 to 4096, not '0'"},
        {{"4", "--memory", "0"}, "--memory must be a whole number from 1 to 1048576, not '0'"},
        {{"4", "--model", "edge"}, "--model must be site or bond, not 'edge'"},
        {{"4", "--lattice", "kagome"},
         "--lattice must be square, triangular, honeycomb or cubic, not 'kagome'"},
        {{"1", "--model", "bond"},
         "N on the square lattice (bond) must be a whole number from 2 to 12, not '1'"},
        {{"14", "--lattice", "triangular"},
         "N on the triangular lattice (site) must be a whole number from 1 to 13, not '14'"},
        {{"4", "--lattice", "honeycomb"},
         "--lattice and --model must be square site, square bond or triangular site, not "
         "honeycomb site"},
        {{"4", "--lattice", "triangular", "--model", "bond"},
         "--lattice and --model must be square site, square bond or triangular site, not "
         "triangular bond"},
        {{"7", "--model", "bond", "--boundary", "periodic"},
         "N on the square lattice (bond) on the torus must be a whole number from 2 to 6, not "
         "'7'"},
        {{"8", "--lattice", "triangular", "--boundary", "periodic"},
         "N on the triangular lattice (site) on the torus must be a whole number from 1 to 7, "
         "not '8'"},
    };
    for (const auto& [args, message] : cases) {
        SCOPED_TRACE(message);
        const Result r = exact(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "percolation-exact: " + message + " (see --help)\n");
    }
}

TEST(ExactCommand, TextAndJsonGiveTheCounts) {
    const Result text = exact({"3", "--points", "5"});
    ASSERT_EQ(text.status, 0) << text.err;
    for (const char* line :
         {"grid               3 x 3, site percolation, open boundaries\n",
          "mean threshold     0.6137566138 (exact)\n", "  0.500000   0.3847656250\n"}) {
        EXPECT_NE(text.out.find(line), std::string::npos) << line << "\nin\n" << text.out;
    }
    // The row of k = 5: S(5) = 59 of the C(9, 5) = 126 configurations.
    std::istringstream rows(text.out);
    bool found = false;
    for (std::string row; std::getline(rows, row);) {
        std::istringstream words(row);
        std::string k, s, given, rest;
        if (words >> k >> s >> given && !(words >> rest) && k == "5") {
            EXPECT_EQ(s, "59");
            EXPECT_EQ(given, "0.4682539683");
            found = true;
        }
    }
    EXPECT_TRUE(found) << text.out;

    const Result json = exact({"9", "--json", "--points", "11"});
    ASSERT_EQ(json.status, 0) << json.err;
    const nlohmann::json j = nlohmann::json::parse(json.out);
    EXPECT_EQ(j["n"], 9);
    EXPECT_EQ(j["cells"], 81);
    ASSERT_EQ(j["spanning"].size(), 82U);
    const SpanningCounts counts = spanningCounts(9);
    for (std::size_t k = 0; k < 82; ++k) {
        EXPECT_EQ(j["spanning"][k], counts.spanning[k].decimal());
    }
    EXPECT_EQ(j["curve"].size(), 11U);
    EXPECT_DOUBLE_EQ(j["mean"].get<double>(), exactFigures(counts).meanThreshold);
}

TEST(ExactCommand, TorusGivesTheWrappingCounts) {
    const Result text = exact({"4", "--boundary", "periodic", "--points", "3"});
    ASSERT_EQ(text.status, 0) << text.err;
    const SpanningCounts counts = wrappingCounts(4);
    const ExactFigures figures = exactFigures(counts);
    for (const std::string& line :
         {std::string("grid               4 x 4, site percolation, periodic boundaries (torus)\n"),
          "mean first wrap    " + fixedDecimals(figures.meanThreshold, 10) + " (exact)\n",
          std::string("S(k): configurations with k open sites that wrap either way\n"),
          std::string("wrapping probability R_e,4(p)\n")}) {
        EXPECT_NE(text.out.find(line), std::string::npos) << line << "\nin\n" << text.out;
    }
    const Result json = exact({"5", "--boundary", "periodic", "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    const nlohmann::json j = nlohmann::json::parse(json.out);
    EXPECT_EQ(j["boundary"], "periodic");
    const SpanningCounts five = wrappingCounts(5);
    ASSERT_EQ(j["spanning"].size(), 26U);
    for (std::size_t k = 0; k < 26; ++k) {
        EXPECT_EQ(j["spanning"][k], five.spanning[k].decimal());
    }
    EXPECT_DOUBLE_EQ(j["mean"].get<double>(), exactFigures(five).meanThreshold);
    const nlohmann::json open =
        nlohmann::json::parse(exact({"4", "--boundary", "open", "--json"}).out);
    EXPECT_EQ(open["boundary"], "open");
    EXPECT_EQ(open["spanning"], nlohmann::json::parse(exact({"4", "--json"}).out)["spanning"]);
}

// Square bonds and triangular sites: the text names what was counted, the JSON the lattice,
// model and elements, and the counts are the transfer matrix's.
TEST(ExactCommand, BondsAndTriangularSitesGiveTheirCounts) {
    const Result text = exact({"3", "--model", "bond", "--points", "3"});
    ASSERT_EQ(text.status, 0) << text.err;
    for (const char* line : {"grid               3 x 3, bond percolation, open boundaries\n",
                             "S(k): configurations with k open bonds that span\n"}) {
        EXPECT_NE(text.out.find(line), std::string::npos) << line << "\nin\n" << text.out;
    }
    struct Case {
        std::vector<std::string> args;
        LatticeKind lattice;
        Model model;
        int elements;
    };
    for (const Case& c :
         {Case{{"5", "--model", "bond"}, LatticeKind::square, Model::bond, 40},
          Case{{"5", "--lattice", "triangular"}, LatticeKind::triangular, Model::site, 25}}) {
        SCOPED_TRACE(c.args[1] + " " + c.args[2]);
        std::vector<std::string> args = c.args;
        args.emplace_back("--json");
        const Result json = exact(args);
        ASSERT_EQ(json.status, 0) << json.err;
        const nlohmann::json j = nlohmann::json::parse(json.out);
        EXPECT_EQ(j["lattice"], latticeName(c.lattice));
        EXPECT_EQ(j["model"], modelName(c.model));
        EXPECT_EQ(j["cells"], 25);
        EXPECT_EQ(j["elements"], c.elements);
        const SpanningCounts counts = latticeCounts(c.lattice, c.model, 5, 5);
        ASSERT_EQ(j["spanning"].size(), counts.spanning.size());
        for (std::size_t k = 0; k < counts.spanning.size(); ++k) {
            EXPECT_EQ(j["spanning"][k], counts.spanning[k].decimal());
        }
        EXPECT_DOUBLE_EQ(j["mean"].get<double>(), exactFigures(counts).meanThreshold);
    }
    // On the torus, the wrapping counts of the torus's transfer matrix.
    for (const Case& c :
         {Case{{"4", "--model", "bond"}, LatticeKind::square, Model::bond, 32},
          Case{{"5", "--lattice", "triangular"}, LatticeKind::triangular, Model::site, 25}}) {
        SCOPED_TRACE(c.args[1] + " " + c.args[2] + " on the torus");
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--boundary", "periodic", "--json"});
        const Result json = exact(args);
        ASSERT_EQ(json.status, 0) << json.err;
        const nlohmann::json j = nlohmann::json::parse(json.out);
        EXPECT_EQ(j["boundary"], "periodic");
        EXPECT_EQ(j["elements"], c.elements);
        const int n = std::stoi(c.args[0]);
        const SpanningCounts counts = latticeWrappingCounts(c.lattice, c.model, n);
        ASSERT_EQ(j["spanning"].size(), counts.spanning.size());
        for (std::size_t k = 0; k < counts.spanning.size(); ++k) {
            EXPECT_EQ(j["spanning"][k], counts.spanning[k].decimal());
        }
    }
    // The triangular rhombus matches itself: R(1/2) = 1/2 at every size.
    const nlohmann::json half = nlohmann::json::parse(
        exact({"7", "--lattice", "triangular", "--points", "3", "--json"}).out);
    EXPECT_NEAR(half["curve"][1][1].get<double>(), 0.5, 1e-12);
}

// Threads beyond the hardware's are not started: 4096 of them, each with blocks of counts of its
// own, outgrew a GiB at 8 x 8, whose counts take a few MiB.
TEST(ExactCommand, ThreadsBeyondTheHardwaresAreNotStarted) {
    const Result r = exact({"8", "--threads", "4096", "--memory", "1", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json j = nlohmann::json::parse(r.out);
    const SpanningCounts counts = spanningCounts(8);
    ASSERT_EQ(j["spanning"].size(), counts.spanning.size());
    for (std::size_t k = 0; k < counts.spanning.size(); ++k) {
        EXPECT_EQ(j["spanning"][k], counts.spanning[k].decimal());
    }
}

// Sizes whose estimate no machine's memory holds are refused in one line before any work.
TEST(ExactCommand, RefusesWhatMemoryCannotHold) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"16", "--memory", "1"}, "percolation-exact: the 16 x 16 transfer matrix needs about "},
        {{"12", "--model", "bond", "--memory", "1"},
         "percolation-exact: the 12 x 12 square bond transfer matrix needs about "},
        {{"12", "--boundary", "periodic"},
         "percolation-exact: the 12 x 12 torus's transfer matrix needs about "},
    };
    for (const auto& [args, start] : cases) {
        const bool torus = args[1] == "--boundary";
        if (torus && wrappingBytesEstimate(12) <= stats::availableMemory()) {
            continue;  // a machine that could hold them would run them for hours
        }
        const Result r = exact(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind(start, 0), 0U) << r.err;
        // --memory's own limit is not called what the machine has.
        const bool asked = !torus && stats::availableMemory() > (std::uint64_t{1} << 30);
        // What the machine has, in the unit every message names memory by ("0 GiB" once said
        // less than a gibibyte).
        EXPECT_NE(r.err.find(asked ? ", and --memory allows 1 GiB\n" : " is available\n"),
                  std::string::npos)
            << r.err;
        if (!asked) {
            EXPECT_TRUE(std::regex_search(r.err, std::regex(", and [0-9]+\\.[0-9] [MG]iB is")))
                << r.err;
        }
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

std::string temporaryPath(const char* name) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr ? dir : "/tmp") + "/" + name + std::to_string(::getpid());
}

TEST(ExactCommand, PlotReplacesTheFileWholeOrFailsLeavingIt) {
    const std::string path = temporaryPath("exact") + ".svg";
    std::ofstream(path) << "earlier";
    const Result r = exact({"4", "--plot", path});
    ASSERT_EQ(r.status, 0) << r.err;
    std::ifstream file(path);
    const std::string svg((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    EXPECT_EQ(svg.rfind("<?xml", 0), 0U);
    EXPECT_NE(svg.find("exact, 4 \u00d7 4"), std::string::npos);
    EXPECT_NE(svg.find("</svg>"), std::string::npos);

    const std::string missing = temporaryPath("no-such-dir") + "/plot.svg";
    const Result failed = exact({"4", "--plot", missing});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.out, "");
    EXPECT_EQ(failed.err.rfind("percolation-exact: cannot write '" + missing + "': ", 0), 0U)
        << failed.err;

    // Before the counts, not minutes after them: before even the memory's refusal.
    const Result early = exact({"16", "--memory", "1", "--plot", missing});
    EXPECT_EQ(early.status, 1);
    EXPECT_EQ(early.err.rfind("percolation-exact: cannot write '" + missing + "': ", 0), 0U)
        << early.err;
}

// SIGINT or SIGTERM during the counts: one line, 128 plus the signal, and no file written.
TEST(ExactCommand, StopsWhenInterruptedWritingNothing) {
    const std::string path = temporaryPath("exact-stopped") + ".svg";
    for (const auto& [signal, name] :
         {std::pair{SIGINT, "SIGINT"}, std::pair{SIGTERM, "SIGTERM"}}) {
        for (const char* boundary : {"open", "periodic"}) {
            SCOPED_TRACE(std::string(name) + " " + boundary);
            std::ofstream(path) << "earlier";
            stats::Interrupt stop;
            stop.signal = signal;
            stop.requested = true;
            const Result r = exact({"6", "--boundary", boundary, "--json", "--plot", path}, &stop);
            EXPECT_EQ(r.status, 128 + signal);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, std::string("percolation-exact: stopped by ") + name +
                                 " before the counts finished; nothing is written\n");
            std::ifstream file(path);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "earlier");
        }
    }
    std::remove(path.c_str());
}

}  // namespace
