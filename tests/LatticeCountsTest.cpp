#include "LatticeExact.h"
#include "LatticeModels.h"
#include "exact/CountStates.h"
#include "exact/LatticeCounts.h"
#include "exact/LatticeWrapping.h"
#include "exact/SpanningCounts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

__extension__ typedef unsigned __int128 Big;  // counts up to 2^127

Big valueOf(const BigCount& count) {
    EXPECT_LE(count.words.size(), 2U) << "a count beyond the test's 128 bits";
    Big value = 0;
    for (std::size_t i = count.words.size(); i-- > 0;) {
        value = (value << 64) | count.words[i];
    }
    return value;
}

// C(m, k) for k = 0 .. m, exactly (m up to 127).
std::vector<Big> binomials(int m) {
    std::vector<Big> row{1};
    for (int i = 1; i <= m; ++i) {
        std::vector<Big> next(row.size() + 1, 0);
        for (std::size_t k = 0; k < row.size(); ++k) {
            next[k] += row[k];
            next[k + 1] += row[k];
        }
        row = next;
    }
    return row;
}

// The counts against every configuration of the engine's own lattice (its bonds from
// coordinates, clusters by search); 4 x 4 bonds and 5 x 5 sites in the long tests.
TEST(LatticeCounts, EqualEveryConfigurationCounted) {
    const std::vector<lattice_exact::Case> cases = {
        {LatticeKind::square, Model::bond, 2},     {LatticeKind::square, Model::bond, 3},
        {LatticeKind::triangular, Model::site, 1}, {LatticeKind::triangular, Model::site, 2},
        {LatticeKind::triangular, Model::site, 3}, {LatticeKind::triangular, Model::site, 4},
        {LatticeKind::square, Model::site, 4},
    };
    for (const lattice_exact::Case& c : cases) {
        SCOPED_TRACE(lattice_exact::describe(c));
        const std::vector<double> brute = model::spanningConfigurations(c.lattice, c.model, c.n);
        const SpanningCounts counts = latticeCounts(c.lattice, c.model, c.n, c.n);
        ASSERT_EQ(counts.spanning.size(), brute.size());
        for (std::size_t k = 0; k < brute.size(); ++k) {
            EXPECT_EQ(static_cast<double>(valueOf(counts.spanning[k])), brute[k]) << "k = " << k;
        }
    }
}

// On the torus: W(k), the configurations of k open elements in which a cluster wraps either
// way, against every configuration of the engine's own torus (square bonds 2 and 3, triangular
// sites 1 to 4).
TEST(LatticeWrappingCounts, EqualEveryConfigurationCounted) {
    const std::vector<lattice_exact::Case> cases = {
        {LatticeKind::square, Model::bond, 2},     {LatticeKind::square, Model::bond, 3},
        {LatticeKind::triangular, Model::site, 1}, {LatticeKind::triangular, Model::site, 2},
        {LatticeKind::triangular, Model::site, 3}, {LatticeKind::triangular, Model::site, 4},
    };
    for (const lattice_exact::Case& c : cases) {
        SCOPED_TRACE(lattice_exact::describe(c));
        const std::vector<model::Bond> bonds = model::latticeBonds(c.lattice, c.n, true);
        const std::size_t slots =
            c.model == Model::site ? static_cast<std::size_t>(c.n * c.n) : bonds.size();
        std::vector<std::uint64_t> brute(slots + 1, 0);
        for (std::uint64_t config = 0; config < (std::uint64_t{1} << slots); ++config) {
            std::vector<bool> open(slots);
            for (std::size_t i = 0; i < slots; ++i) {
                open[i] = ((config >> i) & 1U) != 0;
            }
            const model::Clusters found =
                model::latticeClusters(open, c.lattice, c.model, c.n, true);
            brute[static_cast<std::size_t>(__builtin_popcountll(config))] +=
                found.wrapsHorizontally || found.wrapsVertically ? 1 : 0;
        }
        const SpanningCounts counts = latticeWrappingCounts(c.lattice, c.model, c.n);
        EXPECT_TRUE(counts.periodic);
        ASSERT_EQ(counts.spanning.size(), brute.size());
        for (std::size_t k = 0; k < brute.size(); ++k) {
            EXPECT_EQ(counts.spanning[k].decimal(), std::to_string(brute[k])) << "k = " << k;
        }
    }
}

// Square sites, counted by both transfer matrices, beyond what every configuration reaches.
TEST(LatticeCounts, SquareSitesAgreeWithTheirOwnTransferMatrix) {
    for (const int n : {5, 7}) {
        SCOPED_TRACE(n);
        const SpanningCounts own = spanningCounts(n);
        const SpanningCounts general = latticeCounts(LatticeKind::square, Model::site, n, n);
        ASSERT_EQ(general.spanning.size(), own.spanning.size());
        for (std::size_t k = 0; k < own.spanning.size(); ++k) {
            EXPECT_EQ(general.spanning[k].decimal(), own.spanning[k].decimal()) << "k = " << k;
        }
    }
}

// Duality and self-matching, exactly at every k. The square lattice's bonds on a grid W = H - 1
// wide and H high are their own dual: the top-bottom crossing of the open bonds fails exactly
// when the closed dual bonds cross left to right, on a dual grid of the same shape turned a
// quarter, so S(k) + S(E - k) = C(E, k). The triangular lattice's sites are their own matching
// lattice: on the N x N rhombus the open sites fail to cross top to bottom exactly when the
// closed ones cross left to right, the same count transposed, so S(k) + S(N² - k) = C(N², k);
// at p = 1/2 both give R = 1/2.
TEST(LatticeCounts, HoldDualityAndSelfMatching) {
    struct Shape {
        LatticeKind lattice;
        Model model;
        int width;
        int height;
    };
    const std::vector<Shape> shapes = {
        {LatticeKind::square, Model::bond, 1, 2},     {LatticeKind::square, Model::bond, 2, 3},
        {LatticeKind::square, Model::bond, 4, 5},     {LatticeKind::square, Model::bond, 7, 8},
        {LatticeKind::triangular, Model::site, 5, 5}, {LatticeKind::triangular, Model::site, 8, 8},
    };
    for (const Shape& s : shapes) {
        SCOPED_TRACE(std::string(latticeName(s.lattice)) + " " + modelName(s.model) + " " +
                     std::to_string(s.width) + " x " + std::to_string(s.height));
        const SpanningCounts counts = latticeCounts(s.lattice, s.model, s.width, s.height);
        const int elements = static_cast<int>(counts.spanning.size()) - 1;
        const std::vector<Big> all = binomials(elements);
        for (int k = 0; k <= elements; ++k) {
            const Big sum = valueOf(counts.spanning[static_cast<std::size_t>(k)]) +
                            valueOf(counts.spanning[static_cast<std::size_t>(elements - k)]);
            EXPECT_TRUE(sum == all[static_cast<std::size_t>(k)]) << "k = " << k;
        }
    }
}

// Rectangles against every configuration: the width is not the height's.
TEST(LatticeCounts, RectanglesEqualEveryConfigurationCounted) {
    // The spanning configurations of a W x H grid by search, bonds or sites.
    const auto brute = [](Model model, LatticeKind lattice, int w, int h) {
        std::vector<std::pair<int, int>> links;  // the lattice's bonds, site pairs
        for (int r = 0; r < h; ++r) {
            for (int c = 0; c < w; ++c) {
                const int s = r * w + c;
                if (c + 1 < w) {
                    links.emplace_back(s, s + 1);
                }
                if (r + 1 < h) {
                    links.emplace_back(s, s + w);
                }
                if (lattice == LatticeKind::triangular && r + 1 < h && c + 1 < w) {
                    links.emplace_back(s, s + w + 1);
                }
            }
        }
        const int sites = w * h;
        const int elements = model == Model::bond ? static_cast<int>(links.size()) : sites;
        std::vector<std::uint64_t> spans(static_cast<std::size_t>(elements) + 1, 0);
        for (std::uint32_t config = 0; config < (1U << elements); ++config) {
            std::vector<int> reached(static_cast<std::size_t>(sites), 0);
            const auto open = [&](int s) { return model == Model::bond || ((config >> s) & 1U); };
            for (int c = 0; c < w; ++c) {
                reached[static_cast<std::size_t>(c)] = open(c) ? 1 : 0;
            }
            for (bool grew = true; grew;) {
                grew = false;
                for (std::size_t i = 0; i < links.size(); ++i) {
                    const auto [a, b] = links[i];
                    const bool passable =
                        model == Model::bond ? ((config >> i) & 1U) != 0 : open(a) && open(b);
                    auto& ra = reached[static_cast<std::size_t>(a)];
                    auto& rb = reached[static_cast<std::size_t>(b)];
                    if (passable && ra != rb) {
                        ra = rb = 1;
                        grew = true;
                    }
                }
            }
            bool spanned = false;
            for (int c = 0; c < w; ++c) {
                const int bottom = sites - w + c;
                spanned = spanned || reached[static_cast<std::size_t>(bottom)] != 0;
            }
            spans[static_cast<std::size_t>(__builtin_popcount(config))] += spanned ? 1 : 0;
        }
        return spans;
    };
    struct Shape {
        LatticeKind lattice;
        Model model;
        int width;
        int height;
    };
    for (const Shape& s : std::vector<Shape>{{LatticeKind::square, Model::bond, 3, 2},
                                             {LatticeKind::square, Model::bond, 2, 4},
                                             {LatticeKind::square, Model::bond, 1, 3},
                                             {LatticeKind::triangular, Model::site, 4, 3},
                                             {LatticeKind::triangular, Model::site, 2, 5},
                                             {LatticeKind::triangular, Model::site, 5, 1}}) {
        SCOPED_TRACE(std::string(latticeName(s.lattice)) + " " + modelName(s.model) + " " +
                     std::to_string(s.width) + " x " + std::to_string(s.height));
        const std::vector<std::uint64_t> expected = brute(s.model, s.lattice, s.width, s.height);
        const SpanningCounts counts = latticeCounts(s.lattice, s.model, s.width, s.height);
        ASSERT_EQ(counts.spanning.size(), expected.size());
        for (std::size_t k = 0; k < expected.size(); ++k) {
            EXPECT_EQ(counts.spanning[k].decimal(), std::to_string(expected[k])) << "k = " << k;
        }
    }
}

// Counts wider than four words (the 12 x 12 square bonds' need five) carry through every word.
TEST(LatticeCounts, AddCountsOfAnyWidth) {
    for (const std::size_t words : {1U, 4U, 5U, 6U}) {
        SCOPED_TRACE(words);
        // Two counts: to = {2^(64 words) - 1, 0} and from = {1, 1} shifted by one into
        // to[1] and beyond, so the first stays and the second gains a carry chain.
        std::vector<std::uint64_t> to(3 * words, 0);
        std::fill(to.begin() + static_cast<std::ptrdiff_t>(words),
                  to.begin() + static_cast<std::ptrdiff_t>(2 * words), ~std::uint64_t{0});
        std::vector<std::uint64_t> from(2 * words, 0);
        from[0] = 1;
        from[words] = 1;
        exact::addCounts(words, to.data(), from.data(), 1, 1);
        std::vector<std::uint64_t> expected(3 * words, 0);
        expected[2 * words] = 1;  // the all-ones count plus one wraps to zero
        EXPECT_EQ(to, expected);
    }
}

TEST(LatticeCounts, RefuseWhatTheyDoNotCount) {
    EXPECT_THROW(latticeCounts(LatticeKind::honeycomb, Model::site, 3, 3), std::invalid_argument);
    EXPECT_THROW(latticeCounts(LatticeKind::triangular, Model::bond, 3, 3), std::invalid_argument);
    EXPECT_THROW(latticeCounts(LatticeKind::square, Model::bond, 0, 3), std::invalid_argument);
    EXPECT_THROW(latticeCounts(LatticeKind::square, Model::bond, 3, 0), std::invalid_argument);
    // Within their memory, or not at all.
    EXPECT_THROW(latticeCounts(LatticeKind::square, Model::bond, 8, 8, 1 << 20),
                 ExactMemoryExceeded);
    std::atomic<bool> cancel{true};
    EXPECT_THROW(latticeCounts(LatticeKind::triangular, Model::site, 6, 6,
                               std::numeric_limits<std::uint64_t>::max(), &cancel),
                 ExactCancelled);
    // The torus's the same.
    EXPECT_THROW(latticeWrappingCounts(LatticeKind::square, Model::site, 3), std::invalid_argument);
    EXPECT_THROW(latticeWrappingCounts(LatticeKind::square, Model::bond, 1), std::invalid_argument);
    EXPECT_THROW(latticeWrappingCounts(LatticeKind::square, Model::bond, 7), std::invalid_argument);
    EXPECT_THROW(latticeWrappingCounts(LatticeKind::triangular, Model::site, 8),
                 std::invalid_argument);
    EXPECT_THROW(latticeWrappingCounts(LatticeKind::square, Model::bond, 5, 1 << 20),
                 ExactMemoryExceeded);
    EXPECT_THROW(latticeWrappingCounts(LatticeKind::triangular, Model::site, 5,
                                       std::numeric_limits<std::uint64_t>::max(), &cancel),
                 ExactCancelled);
}

}  // namespace
