#include "core/Percolation.h"

#include "CaptureStdout.h"
#include "Models.h"
#include "base/Random.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using Cells = std::vector<std::pair<int, int>>;

Percolation quietGrid(int n, bool doCompression = false) {
    return Percolation(n, false, doCompression);
}

TEST(Percolation, DebugTraceOfATwoByTwoGrid) {
    CaptureStdout out;
    Percolation p(2, true, false);
    EXPECT_EQ(out.take(),
              "Pecolation Constructor: Creating 2 by 2 percolation grid\n"
              "UnionFind constructor: Creating 6 items \n"
              "unionUF(4, 0) = 4\n"
              "unionUF(4, 1) = 4\n"
              "unionUF(5, 2) = 5\n"
              "unionUF(5, 3) = 5\n");
    p.doOpen(0, 0);
    p.doOpen(1, 0);
    EXPECT_EQ(out.take(),
              "doOpen() openning  row, col = 0, 0\n"
              "doOpen() openning  row, col = 1, 0\n"
              "unionUF(0, 2) = 4\n");
    EXPECT_TRUE(p.percolates());
}

TEST(Percolation, OpeningJoinsNeighboursAboveBeforeLeft) {
    Percolation p(3, true, false);
    p.doOpen(0, 1);
    p.doOpen(1, 0);
    CaptureStdout out;
    p.doOpen(1, 1);
    EXPECT_EQ(out.take(),
              "doOpen() openning  row, col = 1, 1\n"
              "unionUF(1, 4) = 9\n"
              "unionUF(3, 4) = 3\n");
}

TEST(Percolation, ConstructionFieldsAndVirtualElements) {
    for (const bool doCompression : {false, true}) {
        SCOPED_TRACE(doCompression);
        for (const int n : {2, 3, 5}) {
            SCOPED_TRACE(n);
            Percolation p = quietGrid(n, doCompression);
            EXPECT_EQ(p.dim, n);
            EXPECT_EQ(p.openCount, 0);
            EXPECT_EQ(p.topUF, n * n);
            EXPECT_EQ(p.bottomUF, n * n + 1);
            EXPECT_EQ(p.uf.elementCount, n * n + 2);
            EXPECT_EQ(p.uf.groupCount, n * n + 2 - 2 * n);
            for (int c = 0; c < n; ++c) {
                EXPECT_EQ(p.uf.parents[p.convertRowCol(0, c)], p.topUF);
                EXPECT_EQ(p.uf.parents[p.convertRowCol(n - 1, c)], p.bottomUF);
                for (int r = 0; r < n; ++r) {
                    EXPECT_FALSE(p.grid[r][c]);
                }
            }
            EXPECT_FALSE(p.percolates());
        }
    }
}

TEST(Percolation, OneCellGridPercolatesFromTheStart) {
    Percolation plain = quietGrid(1, false);
    EXPECT_EQ(plain.uf.parents, (std::vector<int>{1, 2, 2}));
    EXPECT_TRUE(plain.percolates());
    EXPECT_TRUE(quietGrid(1, true).percolates());
}

TEST(Percolation, EmptyGridNeverPercolates) {
    Percolation p = quietGrid(0);
    EXPECT_EQ(p.uf.elementCount, 2);
    EXPECT_TRUE(p.grid.empty());
    EXPECT_FALSE(p.percolates());
}

TEST(Percolation, DimensionsThatDoNotFitAreRefused) {
    for (const int n : {-1, Percolation::maxDim + 1, 2147483647}) {
        EXPECT_THROW(Percolation(n, false, false), std::invalid_argument) << n;
    }
}

TEST(Percolation, PercolatesOnlyThroughAChainOfOpenCells) {
    struct Case {
        const char* name;
        int n;
        Cells openings;
        std::vector<bool> after;  // percolates() after each opening
    };
    const std::vector<Case> cases = {
        {"straight column", 3, {{0, 1}, {1, 1}, {2, 1}}, {false, false, true}},
        {"top and bottom, not joined", 3, {{0, 0}, {2, 0}}, {false, false}},
        {"bottom first", 3, {{2, 2}, {1, 2}, {0, 2}}, {false, false, true}},
        {"winding path",
         4,
         {{0, 3}, {1, 3}, {1, 2}, {1, 1}, {2, 1}, {3, 0}, {3, 1}},
         {false, false, false, false, false, false, true}},
        {"diagonal does not join", 2, {{0, 0}, {1, 1}}, {false, false}},
    };
    for (const bool doCompression : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (doCompression ? ", compressing" : ""));
            Percolation p = quietGrid(c.n, doCompression);
            for (std::size_t i = 0; i < c.openings.size(); ++i) {
                p.doOpen(c.openings[i].first, c.openings[i].second);
                EXPECT_EQ(p.percolates(), c.after[i]) << "after opening " << i;
            }
            EXPECT_EQ(p.openCount, static_cast<int>(c.openings.size()));
        }
    }
}

TEST(Percolation, ReopeningChangesNothing) {
    Percolation p = quietGrid(3);
    p.doOpen(0, 1);
    p.doOpen(1, 1);
    const std::vector<int> parents = p.uf.parents;
    const auto compares = p.uf.compareCount;
    p.doOpen(1, 1);
    EXPECT_EQ(p.openCount, 2);
    EXPECT_EQ(p.uf.parents, parents);
    EXPECT_EQ(p.uf.compareCount, compares);
}

TEST(Percolation, OutOfRangeCellsAreRefusedWithTheMessageText) {
    const Cells outside = {{3, 0}, {0, -1}, {-1, 0}, {0, 3}, {-1, 5}};
    Percolation p = quietGrid(3);
    p.doOpen(1, 1);
    for (const auto& [row, col] : outside) {
        SCOPED_TRACE(std::to_string(row) + ", " + std::to_string(col));
        try {
            p.doOpen(row, col);
            ADD_FAILURE() << "no exception";
        } catch (const char* message) {
            EXPECT_STREQ(message, "doOpen(): row or col is out of range");
        }
        EXPECT_EQ(p.openCount, 1);
    }
}

std::string drawn(const Percolation& p) {
    CaptureStdout out;
    p.printGrid();
    return out.take();
}

TEST(Percolation, DrawsSmallGrids) {
    EXPECT_EQ(drawn(quietGrid(0)),
              "printGrid():0(o means open)\n"
              "   \n"
              "    \n"
              "  \n");

    Percolation one = quietGrid(1);
    one.doOpen(0, 0);
    EXPECT_EQ(drawn(one),
              "printGrid():1(o means open)\n"
              "    0 \n"
              "    -  \n"
              "0 | o |\n"
              "  -  \n");

    // Drawn once before the openings too: later drawings must show them.
    Percolation three = quietGrid(3);
    drawn(three);
    three.doOpen(0, 1);
    three.doOpen(1, 1);
    EXPECT_EQ(drawn(three),
              "printGrid():3(o means open)\n"
              "    0  1  2 \n"
              "    -  -  -  \n"
              "0 |    o    |\n"
              "1 |    o    |\n"
              "2 |         |\n"
              "  -  -  -  \n");
}

TEST(Percolation, DrawsTwoDigitRowsAndColumnsWithoutTheSpace) {
    Percolation p = quietGrid(11);
    drawn(p);
    p.doOpen(9, 0);
    p.doOpen(10, 10);
    const std::string empty = "                                 ";
    std::string expected =
        "printGrid():11(o means open)\n"
        "    0  1  2  3  4  5  6  7  8  9 10 \n"
        "    -  -  -  -  -  -  -  -  -  -  -  \n";
    for (int r = 0; r < 9; ++r) {
        expected += std::to_string(r) + " |" + empty + "|\n";
    }
    expected +=
        "9 | o                               |\n"
        "10|                               o |\n"
        "  -  -  -  -  -  -  -  -  -  -  -  \n";
    EXPECT_EQ(drawn(p), expected);
}

TEST(Percolation, DrawsGridsTooLargeToKeepLineByLine) {
    const int n = 2049;
    Percolation p = quietGrid(n);
    p.doOpen(0, 0);
    drawn(p);
    p.doOpen(n - 1, n - 1);
    const std::string text = drawn(p);
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(n + 4));
    EXPECT_EQ(lines[3].substr(0, 7), "0 | o  ");
    EXPECT_EQ(lines[3].size(), 3 + 3 * static_cast<std::size_t>(n) + 1);
    EXPECT_EQ(lines[n + 2].substr(0, 5), "2048|");
    EXPECT_EQ(lines[n + 2].substr(lines[n + 2].size() - 4), " o |");
    std::string bottomRule = " ";
    for (int c = 0; c < n; ++c) {
        bottomRule += " - ";
    }
    EXPECT_EQ(lines[n + 3], bottomRule + " ");
}

TEST(Percolation, IsOpenAndOpenSites) {
    Percolation p = quietGrid(3);
    p.doOpen(2, 1);
    p.doOpen(2, 1);
    p.doOpen(0, 0);
    EXPECT_TRUE(p.isOpen(2, 1));
    EXPECT_TRUE(p.isOpen(0, 0));
    EXPECT_FALSE(p.isOpen(1, 1));
    EXPECT_EQ(p.numberOfOpenSites(), 2);
}

TEST(Percolation, QueriesRefuseCellsOutsideTheGrid) {
    Percolation p = quietGrid(2);
    for (const auto& [row, col] : Cells{{2, 0}, {0, 2}, {-1, 0}, {0, -1}}) {
        EXPECT_THROW(p.isOpen(row, col), const char*);
        EXPECT_THROW(p.isFull(row, col), const char*);
    }
    EXPECT_THROW(quietGrid(0).isFull(0, 0), const char*);
}

TEST(Percolation, FullnessIgnoresClosedTopCellsAndBackwash) {
    // Column 0 percolates; (2, 2) is open on the bottom row but touches nothing open, and
    // (1, 2) hangs below a closed top-row cell.
    Percolation p = quietGrid(3);
    for (const auto& [row, col] : Cells{{0, 0}, {1, 0}, {2, 0}, {2, 2}, {1, 2}}) {
        p.doOpen(row, col);
    }
    ASSERT_TRUE(p.percolates());
    EXPECT_TRUE(p.isFull(0, 0));
    EXPECT_TRUE(p.isFull(2, 0));
    EXPECT_FALSE(p.isFull(2, 2));
    EXPECT_FALSE(p.isFull(1, 2));
    EXPECT_FALSE(p.isFull(0, 2));  // closed
    p.doOpen(0, 2);                // now (0, 2), (1, 2) and (2, 2) fill from the top
    EXPECT_TRUE(p.isFull(1, 2));
    EXPECT_TRUE(p.isFull(2, 2));
}

TEST(Percolation, FullnessLeavesTheMainStructureAlone) {
    Percolation asked = quietGrid(4);
    Percolation unasked = quietGrid(4);
    for (const auto& [row, col] : Cells{{0, 1}, {1, 1}, {2, 1}}) {
        asked.doOpen(row, col);
        unasked.doOpen(row, col);
        EXPECT_TRUE(asked.isFull(row, col));
    }
    EXPECT_EQ(asked.uf.parents, unasked.uf.parents);
    EXPECT_EQ(asked.uf.compareCount, unasked.uf.compareCount);
}

TEST(Percolation, FullnessAgreesWithAFloodFill) {
    SplitMix64 random(2024);
    for (int round = 0; round < 60; ++round) {
        const int n = 1 + static_cast<int>(random.below(12));
        const bool doCompression = random.below(2) == 1;
        // The first query comes at a random point, so the structure is built from grids in
        // every state and then kept up to date.
        const auto firstQuery = static_cast<int>(random.below(static_cast<std::uint32_t>(n * n)));
        SCOPED_TRACE("n = " + std::to_string(n) + ", first query after " +
                     std::to_string(firstQuery));
        Percolation p = quietGrid(n, doCompression);
        for (int opened = 0; opened < n * n; ++opened) {
            p.doOpen(static_cast<int>(random.below(static_cast<std::uint32_t>(n))),
                     static_cast<int>(random.below(static_cast<std::uint32_t>(n))));
            if (opened < firstQuery) {
                continue;
            }
            const auto expected = model::floodFromTop(p.grid);
            for (int r = 0; r < n; ++r) {
                for (int c = 0; c < n; ++c) {
                    ASSERT_EQ(p.isFull(r, c), expected[r][c]) << "cell " << r << ", " << c;
                }
            }
        }
    }
}

}  // namespace
