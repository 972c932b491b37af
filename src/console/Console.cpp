#include "console/Console.h"

#include "cli/CommandLine.h"
#include "core/Percolation.h"

#include <CLI/CLI.hpp>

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

// Standard output is gone (a full disk, a closed pipe): nothing the console writes can be
// seen, so it stops rather than go on as if it had been.
struct OutputLost {};

// Writes to standard output and remembers whether a prompt is waiting without a line end, so
// that the end of input can leave the terminal on a fresh line.
class Screen {
public:
    void prompt(const std::string& text) {
        std::cout << text << std::flush;
        promptOpen = true;
        check();
    }
    void line(const std::string& text) {
        std::cout << text << std::endl;
        promptOpen = false;
        check();
    }
    // After the grid drew itself, line by line.
    void drawn() {
        promptOpen = false;
        check();
    }
    void finish() {
        if (promptOpen) {
            std::cout << std::endl;
        }
        promptOpen = false;
        check();
    }

private:
    bool promptOpen = false;

    static void check() {
        if (!std::cout) {
            throw OutputLost{};
        }
    }
};

std::string upTo(int dim) {
    return std::to_string(dim - 1);
}

// The figures --stats shows: "LABEL: open = 3, groups = 5, compareCount = 12, ...".
std::string statsLine(const char* label, const Percolation& grid) {
    return std::string(label) + ": open = " + std::to_string(grid.openCount) +
           ", groups = " + std::to_string(grid.uf.countGroups()) +
           ", compareCount = " + std::to_string(grid.uf.compareCount) +
           ", accessCount = " + std::to_string(grid.uf.accessCount) +
           ", longest path = " + std::to_string(grid.uf.longestPathUF());
}

enum class Trial { over, inputEnded };

Trial runTrial(std::istream& in, Screen& screen, Percolation& grid, bool stats) {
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
        const bool percolates = grid.percolates();
        if (stats) {
            screen.line(statsLine("stats", grid));
        }
        if (percolates) {
            screen.line("Percolates!");
            return Trial::over;
        }
        screen.prompt("Row Col(0 to " + upTo(dim) + ")? ");
    }
}

int serve(std::istream& in, const ConsoleOptions& options) {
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
            grid.emplace(dim, options.trace, options.compress);
        } catch (const std::bad_alloc&) {
            screen.line("There is not enough memory for a " + std::to_string(dim) + " by " +
                        std::to_string(dim) + " grid. Please try a smaller dimension.");
            continue;
        }
        const Trial trial = runTrial(in, screen, *grid, options.stats);
        if (options.stats) {
            screen.finish();
            screen.line(statsLine("trial stats", *grid));
        }
        if (trial == Trial::inputEnded) {
            break;
        }
    }
    screen.finish();
    return 0;
}

}  // namespace

int runConsole(std::istream& in, const ConsoleOptions& options) {
    try {
        return serve(in, options);
    } catch (const OutputLost&) {
        std::cerr << "percolation: cannot write to standard output" << std::endl;
        return 1;
    }
}

namespace {

const char* const usage =
    "Usage: percolation [OPTIONS]\n"
    "An interactive console for site percolation on an n x n grid: type a grid dimension, then\n"
    "row and column pairs (from 0 at the top left) to open cells until the grid percolates.\n"
    "Input ends the program (Ctrl-D at a terminal).\n"
    "\n"
    "  --trace      trace the grid's and its union-find's operations\n"
    "  --compress   union by size and path compression in the union-find\n"
    "  --stats      after each opening, and when a trial ends, one line of figures:\n"
    "               stats: open = O, groups = G, compareCount = C, accessCount = A,\n"
    "               longest path = L\n"
    "  --help       show this help and exit\n"
    "  --version    show the version and exit\n";

}  // namespace

int runConsoleCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                      std::ostream& err) {
    ConsoleOptions options;
    bool help = false;
    bool version = false;
    CLI::App app;
    app.set_help_flag();
    app.add_flag("--trace", options.trace);
    app.add_flag("--compress", options.compress);
    app.add_flag("--stats", options.stats);
    app.add_flag("-h,--help", help);
    app.add_flag("--version", version);
    if (const auto error = parseArguments(app, args)) {
        err << "percolation: " << *error << " (see --help)\n";
        return 2;
    }
    if (help || version) {
        out << (help ? usage : "percolation " PERCOLATION_VERSION "\n");
        return flushedOutput(out, err, "percolation");
    }
    return runConsole(in, options);
}
