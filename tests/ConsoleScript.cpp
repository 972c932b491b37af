// Writes a console session of TRIALS trials (default 1000) to standard output: grids of 1 to 12,
// random openings until each percolates, with repeats, out-of-range pairs, refused dimensions
// and words that end a trial mixed in. Usage: console_script [TRIALS [SEED]]

#include "base/Random.h"
#include "core/Percolation.h"

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    const long trials = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1000;
    const std::uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
    SplitMix64 random(seed);
    std::ostream& out = std::cout;
    for (long t = 0; t < trials; ++t) {
        static const char* const refusedDimensions[] = {"abc", "46341", "-3"};
        const std::uint32_t refused = random.below(10);
        if (refused < 3) {
            out << refusedDimensions[refused] << '\n';
        }
        const int dim = 1 + static_cast<int>(random.below(12));
        out << dim << '\n';
        Percolation grid(dim, false, false);
        for (;;) {
            const std::uint32_t roll = random.below(40);
            if (roll == 0) {
                out << "x\n";  // ends the trial
                break;
            }
            if (roll == 1) {
                out << dim << ' ' << -1 << '\n';
                continue;
            }
            const int row = static_cast<int>(random.below(static_cast<std::uint32_t>(dim)));
            const int col = static_cast<int>(random.below(static_cast<std::uint32_t>(dim)));
            out << row << ' ' << col << '\n';
            grid.doOpen(row, col);
            if (grid.percolates()) {
                break;
            }
        }
    }
    return 0;
}
