#include "core/Percolation2.h"

#include <gtest/gtest.h>

namespace {

TEST(Percolation2, AnswersAreFixedWhateverIsOpened) {
    for (const int n : {-3, 0, 5}) {
        Percolation2 p(n);
        for (const int i : {-1, 0, 7}) {
            p.open(i, i);
            EXPECT_FALSE(p.isOpen(i, i));
            EXPECT_FALSE(p.isFull(i, i));
        }
        EXPECT_EQ(p.numberOfOpenSites(), 0);
        EXPECT_FALSE(p.percolates());
    }
}

}  // namespace
