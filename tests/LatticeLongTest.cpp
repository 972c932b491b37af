// The lattices' trials against every configuration of the grids that take seconds to enumerate.

#include "LatticeExact.h"

#include <gtest/gtest.h>

namespace {

TEST(LatticeLong, OpenTrialsAgreeWithEveryConfigurationOfLargerGrids) {
    for (const lattice_exact::Case& c : {lattice_exact::Case{LatticeKind::square, Model::bond, 4},
                                         lattice_exact::Case{LatticeKind::cubic, Model::site, 3}}) {
        SCOPED_TRACE(lattice_exact::describe(c));
        lattice_exact::expectOpenTrialsMatch(c, 100000);
    }
}

}  // namespace
