#include "core/UnionFind.h"

#include "CaptureStdout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::vector<int> iota(int n) {
    std::vector<int> ids(static_cast<std::size_t>(n));
    std::iota(ids.begin(), ids.end(), 0);
    return ids;
}

TEST(UnionFind, ConstructionMakesSingletonsAndCountsTwoWritesPerElement) {
    for (const int n : {0, 1, 7}) {
        SCOPED_TRACE(n);
        CaptureStdout out;
        UnionFind uf(n, false, false);
        EXPECT_EQ(uf.elementCount, n);
        EXPECT_EQ(uf.groupCount, n);
        EXPECT_EQ(uf.parents, iota(n));
        EXPECT_EQ(uf.groupSize, std::vector<int>(static_cast<std::size_t>(n), 1));
        EXPECT_EQ(uf.accessCount, 2 * n);
        EXPECT_EQ(uf.compareCount, 0);
        EXPECT_EQ(out.take(), "");
    }
}

TEST(UnionFind, ConstructionTraceEndsWithASpace) {
    CaptureStdout out;
    UnionFind uf(5, true, false);
    EXPECT_EQ(out.take(), "UnionFind constructor: Creating 5 items \n");
}

TEST(UnionFind, NegativeSizeIsRefused) {
    EXPECT_THROW(UnionFind(-1, false, false), std::invalid_argument);
}

TEST(UnionFind, WithoutCompressionTheSecondRootGoesUnderTheFirst) {
    UnionFind uf(5, false, false);
    EXPECT_EQ(uf.unify(0, 1), 0);
    EXPECT_EQ(uf.unify(0, 2), 0);
    EXPECT_EQ(uf.parents, (std::vector<int>{0, 0, 0, 3, 4}));
    EXPECT_EQ(uf.groupSize, (std::vector<int>{3, 0, 0, 1, 1}));
    EXPECT_EQ(uf.groupCount, 3);

    // Size is ignored: the larger tree of 0 goes under the singleton 3.
    EXPECT_EQ(uf.unify(3, 0), 3);
    EXPECT_EQ(uf.parents[0], 3);
    EXPECT_EQ(uf.groupSize, (std::vector<int>{0, 0, 0, 4, 1}));
    EXPECT_EQ(uf.groupCount, 2);
}

TEST(UnionFind, WithoutCompressionTheSecondTermIsFoundFirst) {
    UnionFind uf(3, false, false);
    uf.unify(0, 2);
    EXPECT_EQ(uf.unify(1, 0), 1);
    EXPECT_EQ(uf.parents, (std::vector<int>{1, 1, 0}));
    EXPECT_EQ(uf.groupSize, (std::vector<int>{0, 3, 0}));
}

TEST(UnionFind, WithCompressionTheSmallerTreeGoesUnderAndTiesFavourTheFirst) {
    UnionFind uf(6, false, true);
    EXPECT_EQ(uf.unify(3, 4), 3);
    EXPECT_EQ(uf.parents[4], 3);
    EXPECT_EQ(uf.unify(5, 3), 3);
    EXPECT_EQ(uf.parents[5], 3);
    EXPECT_EQ(uf.groupSize[3], 3);
    EXPECT_EQ(uf.groupSize[5], 0);
    EXPECT_EQ(uf.groupCount, 4);
}

// The chain 3 -> 2 -> 1 -> 0, set up directly.
UnionFind chainOfFour(bool doCompression, bool debug = false) {
    UnionFind uf(4, debug, doCompression);
    uf.parents = {0, 0, 1, 2};
    uf.groupSize = {4, 0, 0, 0};
    uf.groupCount = 1;
    return uf;
}

TEST(UnionFind, FindsCountStepsAndCompressionCountsRelinks) {
    struct Case {
        const char* name;
        bool doCompression;
        bool viaUnify;  // unify(3, 3) instead of getGroup(3)
        int added;
        std::vector<int> parentsAfter;
    };
    const Case cases[] = {
        {"find, plain", false, false, 3, {0, 0, 1, 2}},
        {"find, compressing", true, false, 6, {0, 0, 0, 0}},
        {"self-union, plain", false, true, 6, {0, 0, 1, 2}},
        {"self-union, compressing", true, true, 8, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UnionFind uf = chainOfFour(c.doCompression);
        const int root = c.viaUnify ? uf.unify(3, 3) : uf.getGroup(3);
        EXPECT_EQ(root, 0);
        EXPECT_EQ(uf.compareCount, c.added);
        EXPECT_EQ(uf.parents, c.parentsAfter);
        EXPECT_EQ(uf.groupCount, 1);
        EXPECT_EQ(uf.groupSize, (std::vector<int>{4, 0, 0, 0}));
    }
}

TEST(UnionFind, SelfUnionTracesTheAbortAndTheResult) {
    struct Case {
        bool doCompression;
        std::string trace;
    };
    const Case cases[] = {
        {false,
         "Abort: 3 and 3 already have the same parent which is 0\n"
         "unionUF(3, 3) = 0\n"},
        {true,
         "compress(): Compressing from 3 to 0\n"
         "compress(): Compressing from 3 to 0\n"
         "Abort: 3 and 3 already have the same parent which is 0\n"
         "unionUF(3, 3) = 0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.doCompression);
        UnionFind uf = chainOfFour(c.doCompression, true);
        CaptureStdout out;
        uf.unify(3, 3);
        EXPECT_EQ(out.take(), c.trace);
    }
}

TEST(UnionFind, JoinIsTracedWithItsResult) {
    UnionFind uf(4, true, true);
    CaptureStdout out;
    uf.unify(0, 1);
    uf.unify(2, 1);  // 2's singleton goes under the pair rooted at 0
    // A find that leaves its start traces a compression even when the path is one step.
    EXPECT_EQ(out.take(),
              "unionUF(0, 1) = 0\n"
              "compress(): Compressing from 1 to 0\n"
              "unionUF(2, 1) = 0\n");
}

TEST(UnionFind, OutOfRangeTermsAreReportedAndChangeNothing) {
    struct Case {
        int n;
        int a;
        int b;
        std::string line;
    };
    const Case cases[] = {
        {5, -1, 5, "unify() Error: first term of union: -1 is out of range. Abort\n"},
        {5, 5, 0, "unify() Error: first term of union: 5 is out of range. Abort\n"},
        {5, 0, 5, "unify() Error: second term of union: 5 is out of range. Abort\n"},
        {5, 4, -3, "unify() Error: second term of union: -3 is out of range. Abort\n"},
        {0, 0, 0, "unify() Error: first term of union: 0 is out of range. Abort\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        UnionFind uf(c.n, false, true);  // the line does not depend on debug
        if (c.n > 2) {
            uf.unify(1, 2);
        }
        const UnionFind before = uf;
        CaptureStdout out;
        EXPECT_EQ(uf.unify(c.a, c.b), -1);
        EXPECT_EQ(out.take(), c.line);
        EXPECT_EQ(uf.parents, before.parents);
        EXPECT_EQ(uf.groupSize, before.groupSize);
        EXPECT_EQ(uf.groupCount, before.groupCount);
        EXPECT_EQ(uf.compareCount, before.compareCount);
    }
}

TEST(UnionFind, CountersRunPastTheIntRange) {
    // Long runs without compression, and the construction of grids over 32767 x 32767, take
    // the counters past 2^31 - 1.
    UnionFind uf = chainOfFour(false);
    const std::int64_t intMax = std::numeric_limits<int>::max();
    uf.compareCount = intMax;
    uf.getGroup(3);
    uf.getGroup(3);
    EXPECT_EQ(uf.compareCount, intMax + 6);
}

TEST(UnionFind, IsConnectedComparesRootsWithTwoFinds) {
    for (const bool doCompression : {false, true}) {
        SCOPED_TRACE(doCompression);
        UnionFind uf = chainOfFour(doCompression);
        uf.parents.push_back(4);
        uf.groupSize.push_back(1);
        uf.elementCount = 5;
        uf.groupCount = 2;
        EXPECT_TRUE(uf.isConnected(3, 1));
        EXPECT_EQ(uf.compareCount, doCompression ? 3 + 3 + 1 + 1 : 3 + 1);
        EXPECT_FALSE(uf.isConnected(0, 4));
        EXPECT_TRUE(uf.isConnected(2, 2));
    }
}

TEST(UnionFind, CountsAgreeWithTheFields) {
    UnionFind uf(6, false, true);
    uf.unify(0, 1);
    uf.unify(2, 3);
    uf.unify(1, 3);
    EXPECT_EQ(uf.count(), 6);
    EXPECT_EQ(uf.countGroups(), uf.groupCount);
    EXPECT_EQ(uf.countGroups(), 3);
}

TEST(UnionFind, PathLengthOnlyReads) {
    UnionFind uf = chainOfFour(true);
    EXPECT_EQ(uf.pathLengthUF(0), 0);
    EXPECT_EQ(uf.pathLengthUF(1), 1);
    EXPECT_EQ(uf.pathLengthUF(3), 3);
    EXPECT_EQ(uf.parents, (std::vector<int>{0, 0, 1, 2}));
    EXPECT_EQ(uf.compareCount, 0);
}

TEST(UnionFind, CompressAllLeavesEveryElementUnderItsRoot) {
    // Two chains, 3 -> 2 -> 1 -> 0 and 6 -> 5 -> 4, set up directly.
    for (const bool doCompression : {false, true}) {
        SCOPED_TRACE(doCompression);
        UnionFind uf(7, true, doCompression);
        uf.parents = {0, 0, 1, 2, 4, 4, 5};
        uf.groupSize = {4, 0, 0, 0, 3, 0, 0};
        uf.groupCount = 2;
        CaptureStdout out;
        uf.compressAll();
        EXPECT_EQ(uf.parents, (std::vector<int>{0, 0, 0, 0, 4, 4, 4}));
        // Flattening 2 relinks 2 and 1; then 3 (via 2) relinks 3 and 2; 6 relinks 6 and 5.
        EXPECT_EQ(uf.compareCount, 6);
        EXPECT_EQ(out.take(),
                  "compress(): Compressing from 2 to 0\n"
                  "compress(): Compressing from 3 to 0\n"
                  "compress(): Compressing from 6 to 4\n");
        EXPECT_EQ(uf.groupSize, (std::vector<int>{4, 0, 0, 0, 3, 0, 0}));
        uf.compressAll();
        EXPECT_EQ(uf.compareCount, 6);
    }
}

TEST(UnionFind, RandomUnionsRepeatForASeed) {
    auto run = [](std::uint64_t seed, bool reseed) {
        UnionFind uf(50, false, false);
        if (reseed) {
            uf.seedRandom(seed);
        }
        uf.randomUnions(30);
        return uf;
    };
    const UnionFind first = run(0, false);
    EXPECT_EQ(run(0, false).parents, first.parents);
    EXPECT_EQ(run(UnionFind::defaultSeed, true).parents, first.parents);
    EXPECT_NE(run(7, true).parents, first.parents);
    EXPECT_LT(first.groupCount, 50);
    EXPECT_GE(first.groupCount, 50 - 30);
}

TEST(UnionFind, RandomUnionsMakeExactlyKCalls) {
    UnionFind uf(10, true, true);
    CaptureStdout out;
    uf.randomUnions(25);
    const std::string text = out.take();
    std::size_t calls = 0;
    for (std::size_t at = text.find("unionUF("); at != std::string::npos;
         at = text.find("unionUF(", at + 1)) {
        ++calls;
    }
    EXPECT_EQ(calls, 25U);

    UnionFind empty(0, true, true);
    out.take();
    empty.randomUnions(5);  // no valid ids: nothing to join, no error lines
    EXPECT_EQ(out.take(), "");
}

TEST(UnionFind, PrintsParentsGroupsAndStats) {
    UnionFind uf(5, false, false);
    uf.unify(3, 1);
    uf.unify(1, 4);  // 4 under 3
    uf.compareCount = 9;
    CaptureStdout out;
    uf.printParents();
    EXPECT_EQ(out.take(),
              "printParents(): 5 items\n"
              "parents[0] = 0\n"
              "parents[1] = 3\n"
              "parents[2] = 2\n"
              "parents[3] = 3\n"
              "parents[4] = 3\n");
    uf.printGroups();
    EXPECT_EQ(out.take(),
              "printGroups(): 3 groups\n"
              "group 0 (1 items): 0\n"
              "group 2 (1 items): 2\n"
              "group 3 (3 items): 1 3 4\n");
    EXPECT_EQ(uf.largestGroup(), 3);
    EXPECT_EQ(uf.longestPathUF(), 1);
    uf.printStats(false);
    const std::string summary =
        "printStats(): elements = 5, groups = 3, largest group = 3\n"
        "printStats(): longest path = 1, average path = 0.4\n"
        "printStats(): compareCount = 9, accessCount = 10\n";
    EXPECT_EQ(out.take(), summary);
    uf.printStats(true);
    EXPECT_EQ(out.take(), summary +
                              "element 0: parent = 0, root = 0, path = 0, groupSize = 1\n"
                              "element 1: parent = 3, root = 3, path = 1, groupSize = 0\n"
                              "element 2: parent = 2, root = 2, path = 0, groupSize = 1\n"
                              "element 3: parent = 3, root = 3, path = 0, groupSize = 3\n"
                              "element 4: parent = 3, root = 3, path = 1, groupSize = 0\n");
    EXPECT_EQ(uf.compareCount, 9);
}

TEST(UnionFind, FiguresOfTheForestReadOnly) {
    struct Case {
        bool compression;
        int largest;
        int longest;
    };
    // unify(0, 1), unify(2, 3), unify(0, 2) on six elements: without compression 3 goes under 2
    // and 2 under 0 (a path of 2); with it the same shape, as every tie keeps the first root.
    // A find on 3 then flattens the path only with compression.
    for (const Case c : {Case{false, 4, 2}, Case{true, 4, 1}}) {
        SCOPED_TRACE(c.compression);
        UnionFind uf(6, false, c.compression);
        EXPECT_EQ(uf.largestGroup(), 1);
        EXPECT_EQ(uf.longestPathUF(), 0);
        uf.unify(0, 1);
        uf.unify(2, 3);
        uf.unify(0, 2);
        EXPECT_EQ(uf.longestPathUF(), 2);
        uf.getGroup(3);
        const std::int64_t compares = uf.compareCount;
        EXPECT_EQ(uf.largestGroup(), c.largest);
        EXPECT_EQ(uf.longestPathUF(), c.longest);
        EXPECT_EQ(uf.compareCount, compares);
    }
    EXPECT_EQ(UnionFind(0, false, false).longestPathUF(), 0);
    EXPECT_EQ(UnionFind(0, false, false).largestGroup(), 0);
}

TEST(UnionFind, DiagnosticsStayLinearOnALongChain) {
    // Without compression, unify(i + 1, i) hangs each root under the next: one chain of n.
    // A diagnostic that walked every path from scratch would take n*n/2 steps here.
    const int n = 200000;
    UnionFind uf(n, false, false);
    for (int i = 0; i + 1 < n; ++i) {
        uf.unify(i + 1, i);
    }
    ASSERT_EQ(uf.pathLengthUF(0), n - 1);
    EXPECT_EQ(uf.longestPathUF(), n - 1);
    EXPECT_EQ(uf.largestGroup(), n);
    CaptureStdout out;
    uf.printStats(false);
    uf.printGroups();
    const std::string text = out.take();
    EXPECT_NE(text.find("longest path = 199999, average path = 99999.5"), std::string::npos);
    EXPECT_NE(text.find("group 199999 (200000 items): 0 1 2 "), std::string::npos);
}

}  // namespace
