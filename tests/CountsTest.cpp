#include "analysis/Counts.h"
#include "engine/Study.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace {

StudyResult torus(int n, std::int64_t trials, std::uint64_t first) {
    return runStudy({n, trials, 5, 2, Boundary::periodic, false, 2, first});
}

}  // namespace

TEST(CountHistogram, AddsAndTakesAwayExactly) {
    const CountHistogram a({5, 3, 5, 9});
    EXPECT_EQ(a.entries(), (std::vector<CountHistogram::Entry>{{3, 1}, {5, 2}, {9, 1}}));
    EXPECT_EQ(a.trials(), 4);
    CountHistogram both = a;
    both.add(CountHistogram({4, 5, 10}));
    EXPECT_EQ(both, CountHistogram({5, 3, 5, 9, 4, 5, 10}));
    EXPECT_EQ(both.without(CountHistogram({4, 5, 10})), a);
    EXPECT_THROW((void)a.without(CountHistogram({4})), std::invalid_argument);
    EXPECT_THROW((void)a.without(CountHistogram({9, 9})), std::invalid_argument);
    // What a file may hold: counts rising, each with trials.
    EXPECT_TRUE(CountHistogram::fromEntries({{3, 1}, {5, 2}}));
    for (const std::vector<CountHistogram::Entry>& bad :
         {std::vector<CountHistogram::Entry>{{5, 1}, {5, 1}}, {{5, 1}, {3, 1}}, {{5, 0}}}) {
        EXPECT_FALSE(CountHistogram::fromEntries(bad));
    }
    // A count's trials are held in four bytes: a sum past them is refused, not wrapped.
    CountHistogram full = *CountHistogram::fromEntries({{5, INT32_MAX}});
    EXPECT_THROW(full.add(CountHistogram({5})), std::overflow_error);
    full.add(CountHistogram({6}));
    EXPECT_EQ(full.trials(), std::int64_t{INT32_MAX} + 1);
}

TEST(TrialCounts, SplitAnywhereTheGroupsAreTheSame) {
    // 103 trials in 10 groups, from trial 7: added whole, or in blocks that cut groups.
    const GroupPlan plan = GroupPlan::of(7, 103, 10);
    TrialCounts whole(plan);
    whole.add(torus(8, 103, 7), 7);
    ASSERT_EQ(whole.groups().size(), 10U);
    for (std::size_t j = 0; j < 10; ++j) {
        const CountGroup& g = whole.groups()[j];
        EXPECT_EQ(g.first, plan.groupStart(static_cast<std::int64_t>(j)));
        EXPECT_EQ(g.trials, static_cast<std::int64_t>(
                                plan.groupStart(static_cast<std::int64_t>(j) + 1) - g.first))
            << j;
        EXPECT_EQ(plan.groupOf(g.first), static_cast<std::int64_t>(j));
        EXPECT_EQ(g[Event::spans].trials(), g.trials);
    }
    for (const std::vector<std::int64_t>& cuts :
         {std::vector<std::int64_t>{1, 102}, {13, 40, 50}, {5, 5, 5, 88}}) {
        TrialCounts blocks(plan);
        TrialCounts parts(plan);  // the blocks as separate runs appended, as a merge does
        std::uint64_t at = 7;
        for (const std::int64_t cut : cuts) {
            const StudyResult block = torus(8, cut, at);
            blocks.add(block, at);
            TrialCounts part(plan);
            part.add(block, at);
            parts.append(part);
            at += static_cast<std::uint64_t>(cut);
        }
        ASSERT_EQ(blocks.groups().size(), whole.groups().size());
        ASSERT_EQ(parts.groups().size(), whole.groups().size());
        for (std::size_t j = 0; j < whole.groups().size(); ++j) {
            for (const Event e : {Event::spans, Event::wrapH, Event::wrapV, Event::wrapAll}) {
                EXPECT_EQ(blocks.groups()[j][e], whole.groups()[j][e]);
                EXPECT_EQ(parts.groups()[j][e], whole.groups()[j][e]);
            }
        }
    }
}

TEST(TrialCounts, JackknifeGroupsJoinInOrderNoneEmpty) {
    // Groups of unequal trials (two runs' own), joined to fewer.
    TrialCounts counts(GroupPlan::of(0, 40, 40));
    counts.add(torus(8, 40, 0), 0);
    TrialCounts other(GroupPlan::of(40, 7, 2));
    other.add(torus(8, 7, 40), 40);
    counts.append(other);
    ASSERT_EQ(counts.groups().size(), 42U);
    for (const std::int64_t g : {2, 5, 41, 42, 100}) {
        const std::vector<CountHistogram> joined = counts.jackknifeGroups(Event::spans, g);
        EXPECT_EQ(static_cast<std::int64_t>(joined.size()), std::min<std::int64_t>(g, 42));
        EXPECT_EQ(counts.jackknifeGroupCount(g), static_cast<std::int64_t>(joined.size()));
        CountHistogram all;
        for (const CountHistogram& h : joined) {
            EXPECT_FALSE(h.empty()) << g;
            all.add(h);
        }
        EXPECT_EQ(all, counts.all(Event::spans)) << g;
    }
}
