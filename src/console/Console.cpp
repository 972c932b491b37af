#include "console/Console.h"

#include "core/Percolation.h"

#include <iostream>
#include <locale>
#include <new>
#include <optional>
#include <string>

namespace {

enum class Read { value, bad, end };

// One formatted integer extraction. A word that is not a number, or a number outside int, is
// `bad`: the stream is cleared and the rest of that word discarded, so the next read starts at
// whatever followed it.
Read readInt(std::istream& in, int& value) {
    in >> std::ws;
    if (in.peek() == std::char_traits<char>::eof()) {
        return Read::end;
    }
    if (in >> value) {
        return Read::value;
    }
    in.clear();
    const auto& ctype = std::use_facet<std::ctype<char>>(in.getloc());
    std::streambuf* buf = in.rdbuf();
    for (int c = buf->sgetc(); c != std::char_traits<char>::eof() &&
                               !ctype.is(std::ctype_base::space, static_cast<char>(c));
         c = buf->snextc()) {
    }
    return Read::bad;
}

// Writes to standard output and remembers whether a prompt is waiting without a line end, so
// that the end of input can leave the terminal on a fresh line.
class Screen {
public:
    void prompt(const std::string& text) {
        std::cout << text << std::flush;
        promptOpen = true;
    }
    void line(const std::string& text) {
        std::cout << text << std::endl;
        promptOpen = false;
    }
    void drawn() { promptOpen = false; }
    void finish() {
        if (promptOpen) {
            std::cout << std::endl;
        }
        promptOpen = false;
    }

private:
    bool promptOpen = false;
};

std::string upTo(int dim) {
    return std::to_string(dim - 1);
}

enum class Trial { over, inputEnded };

Trial runTrial(std::istream& in, Screen& screen, Percolation& grid) {
    const int dim = grid.dim;
    grid.printGrid();
    screen.drawn();
    screen.prompt("Enter a row# and col# (0 to " + upTo(dim) + ")  to open in the " +
                  std::to_string(dim) + " by " + std::to_string(dim) + " grid: ");
    for (;;) {
        int row = 0;
        int col = 0;
        Read r = readInt(in, row);
        if (r == Read::value) {
            r = readInt(in, col);
        }
        if (r == Read::end) {
            return Trial::inputEnded;
        }
        if (r == Read::bad) {
            screen.line("Row and column must be whole numbers from 0 to " + upTo(dim) +
                        ". Starting a new trial.");
            return Trial::over;
        }
        screen.line("openning row = " + std::to_string(row) + ", col = " + std::to_string(col));
        if (row < 0 || col > dim - 1 || row > dim - 1 || col < 0) {
            screen.line("Row or column is out of range. Must be 0 to " + upTo(dim) +
                        ". Please try again.");
            continue;
        }
        grid.doOpen(row, col);
        grid.printGrid();
        screen.drawn();
        if (grid.percolates()) {
            screen.line("Percolates!");
            return Trial::over;
        }
        screen.prompt("Row Col(0 to " + upTo(dim) + ")? ");
    }
}

}  // namespace

int runConsole(std::istream& in) {
    Screen screen;
    std::cout << "Union Find Percolation: Interactive Mode\n";
    for (;;) {
        screen.prompt("Enter a grid dimension (start small=3, large=20): ");
        int dim = 0;
        const Read r = readInt(in, dim);
        if (r == Read::end) {
            break;
        }
        if (r == Read::bad || dim < 0 || dim > Percolation::maxDim) {
            screen.line("The grid dimension must be a whole number from 0 to " +
                        std::to_string(Percolation::maxDim) + ". Please try again.");
            continue;
        }
        std::optional<Percolation> grid;
        try {
            grid.emplace(dim, false, false);
        } catch (const std::bad_alloc&) {
            screen.line("There is not enough memory for a " + std::to_string(dim) + " by " +
                        std::to_string(dim) + " grid. Please try a smaller dimension.");
            continue;
        }
        if (runTrial(in, screen, *grid) == Trial::inputEnded) {
            break;
        }
    }
    screen.finish();
    return 0;
}
