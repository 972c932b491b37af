#pragma once

#include "engine/Study.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// The lattices the sweeps run on, each a description the sweeps are written against once.
// Sites are numbered (z * n + y) * n + x: x the column, y the row, z the layer of the cubic
// lattice. The first and last rows (layers) are those of the lowest and highest last
// coordinate. A lattice lists its bonds once each, as steps forward from a site: the bond of
// direction d joins site s to the site steps[d] further on, where has(d, x, y) says the lattice
// has that bond at all (the honeycomb's brick wall lacks half the square's vertical ones). Under
// bond percolation its element is s * directions + d; on open boundaries the bonds that would
// leave the grid are elements the lattice lacks, which a sweep passes over without counting.

struct Step {
    int x;
    int y;
    int z;
};

// A lattice that has every bond its steps describe, at every site.
struct EveryBond {
    template <typename C>
    static constexpr bool has(int /*direction*/, C /*x*/, C /*y*/) {
        return true;
    }
};

// (r, c) joined to (r, c + 1) and (r + 1, c).
struct SquareLattice : EveryBond {
    static constexpr LatticeKind kind = LatticeKind::square;
    static constexpr int dims = 2;
    static constexpr std::array<Step, 2> steps{{{1, 0, 0}, {0, 1, 0}}};
};

// The square's bonds and (r, c) to (r + 1, c + 1).
struct TriangularLattice : EveryBond {
    static constexpr LatticeKind kind = LatticeKind::triangular;
    static constexpr int dims = 2;
    static constexpr std::array<Step, 3> steps{{{1, 0, 0}, {0, 1, 0}, {1, 1, 0}}};
};

// The brick wall: the square's bonds without (r, c) to (r + 1, c) where r + c is odd. On the
// torus the parity only agrees across the seam when n is even.
struct HoneycombLattice {
    static constexpr LatticeKind kind = LatticeKind::honeycomb;
    static constexpr int dims = 2;
    static constexpr std::array<Step, 2> steps{{{1, 0, 0}, {0, 1, 0}}};
    template <typename C>
    static constexpr bool has(int direction, C x, C y) {
        return direction == 0 || ((x + y) & 1U) == 0;
    }
};

// Sites (z, y, x), joined to the next along each axis.
struct CubicLattice : EveryBond {
    static constexpr LatticeKind kind = LatticeKind::cubic;
    static constexpr int dims = 3;
    static constexpr std::array<Step, 3> steps{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
};

// Calls f with the lattice of `kind` (a value of its type), for code written once against it.
template <typename F>
decltype(auto) withLattice(LatticeKind kind, F&& f) {
    switch (kind) {
    case LatticeKind::triangular:
        return f(TriangularLattice{});
    case LatticeKind::honeycomb:
        return f(HoneycombLattice{});
    case LatticeKind::cubic:
        return f(CubicLattice{});
    case LatticeKind::square:
        break;
    }
    return f(SquareLattice{});
}

// Calls f with std::integral_constant<Model, model>.
template <typename F>
decltype(auto) withModel(Model model, F&& f) {
    if (model == Model::bond) {
        return f(std::integral_constant<Model, Model::bond>{});
    }
    return f(std::integral_constant<Model, Model::site>{});
}

// The positions of an n^dims lattice's sites, and their neighbours on open boundaries and on
// the torus (every axis wrapping). Word is the sweep's index type.
template <typename Lattice, typename Word>
class Geometry {
public:
    static constexpr int dims = Lattice::dims;
    static constexpr int directions = static_cast<int>(Lattice::steps.size());

    struct Coords {
        Word x;
        Word y;
        Word z;
    };

    explicit Geometry(int side)
        : n(static_cast<Word>(side)),
          layer(dims == 3 ? n * n : n),
          sites(layer * n),
          strides{Word{1}, n, n * n} {}

    Word side() const { return n; }
    Word siteCount() const { return sites; }
    // Sites in one row (2-D) or layer (3-D).
    Word layerSites() const { return layer; }
    bool inFirstLayer(Word site) const { return site < layer; }
    bool inLastLayer(Word site) const { return site >= sites - layer; }

    Coords coords(Word site) const {
        if constexpr (dims == 2) {
            const Word y = site / n;
            return {site - y * n, y, 0};
        } else {
            const Word zy = site / n;
            const Word z = zy / n;
            return {site - zy * n, zy - z * n, z};
        }
    }

    // The site one step of direction d further on: its offset in the numbering.
    Word offset(int d) const {
        const Step s = Lattice::steps[static_cast<std::size_t>(d)];
        return static_cast<Word>(s.x) * strides[0] + static_cast<Word>(s.y) * strides[1] +
               static_cast<Word>(s.z) * strides[2];
    }

    // f(neighbour) for every neighbour inside the grid of `site`, at `c`: the last direction
    // first, back then forth (on the square: up, down, left, right).
    template <typename F>
    void forEachNeighbour(Word site, const Coords& c, F&& f) const {
        eachDirectionBackwards([&](auto dir) {
            constexpr int d = decltype(dir)::value;
            constexpr Step s = Lattice::steps[d];
            const Word step = offset(d);
            if (backwardInside<d>(c) && Lattice::has(d, c.x - s.x, c.y - s.y)) {
                f(site - step);
            }
            if (forwardInside<d>(c) && Lattice::has(d, c.x, c.y)) {
                f(site + step);
            }
        });
    }
    // The last coordinate: the row, or the cubic lattice's layer.
    static Word lastOf(const Coords& c) { return dims == 3 ? c.z : c.y; }

    // The site bond (site, d) leads to inside the grid, or `none` when the lattice lacks it.
    static constexpr Word none = ~Word{0};
    Word bondInside(Word site, int d) const {
        const Coords c = coords(site);
        const Step s = Lattice::steps[static_cast<std::size_t>(d)];
        const bool inside =
            (s.x == 0 || c.x + 1 < n) && (s.y == 0 || c.y + 1 < n) && (s.z == 0 || c.z + 1 < n);
        return inside && Lattice::has(d, c.x, c.y) ? site + offset(d) : none;
    }

    // f(neighbour, sign, step) for every neighbour of `site` on the torus: the neighbour lies
    // sign * step away in the unwrapped lattice.
    template <typename F>
    void forEachNeighbourOnTorus(Word site, F&& f) const {
        const Coords c = coords(site);
        eachDirection([&](auto dir) {
            constexpr int d = decltype(dir)::value;
            constexpr Step s = Lattice::steps[d];
            if (Lattice::has(d, c.x, c.y)) {
                f(wrapForward<d>(site, c), 1, s);
            }
            const Word bx = s.x == 0 ? c.x : (c.x == 0 ? n - 1 : c.x - 1);
            const Word by = s.y == 0 ? c.y : (c.y == 0 ? n - 1 : c.y - 1);
            if (Lattice::has(d, bx, by)) {
                f(wrapBackward<d>(site, c), -1, s);
            }
        });
    }

    // The site bond (site, d) leads to on the torus, or `none` when the lattice lacks it.
    Word bondOnTorus(Word site, int d) const {
        const Coords c = coords(site);
        if (!Lattice::has(d, c.x, c.y)) {
            return none;
        }
        Word to = none;
        eachDirection([&](auto dir) {
            constexpr int e = decltype(dir)::value;
            if (e == d) {
                to = wrapForward<e>(site, c);
            }
        });
        return to;
    }

private:
    Word n;
    Word layer;
    Word sites;
    std::array<Word, 3> strides;

    template <typename F, int... d>
    static void eachDirectionOf(F& f, std::integer_sequence<int, d...> /*directions*/) {
        (f(std::integral_constant<int, d>{}), ...);
    }
    template <typename F>
    static void eachDirection(F&& f) {
        eachDirectionOf(f, std::make_integer_sequence<int, directions>{});
    }
    template <typename F, int... d>
    static void eachDirectionBackwardsOf(F& f, std::integer_sequence<int, d...> /*directions*/) {
        (f(std::integral_constant<int, directions - 1 - d>{}), ...);
    }
    template <typename F>
    static void eachDirectionBackwards(F&& f) {
        eachDirectionBackwardsOf(f, std::make_integer_sequence<int, directions>{});
    }

    template <int d>
    bool forwardInside(const Coords& c) const {
        constexpr Step s = Lattice::steps[d];
        return (s.x == 0 || c.x + 1 < n) && (s.y == 0 || c.y + 1 < n) && (s.z == 0 || c.z + 1 < n);
    }
    template <int d>
    static bool backwardInside(const Coords& c) {
        constexpr Step s = Lattice::steps[d];
        return (s.x == 0 || c.x > 0) && (s.y == 0 || c.y > 0) && (s.z == 0 || c.z > 0);
    }
    // Along each axis of the step, one further on, or back to 0 past the last (the sums wrap
    // in Word's arithmetic and end in range). Forth and back are written apart: one function
    // with the direction as a flag made the square torus's sweep 1.2 times slower.
    template <int d>
    Word wrapForward(Word site, const Coords& c) const {
        constexpr Step s = Lattice::steps[d];
        const Word at[3] = {c.x, c.y, c.z};
        const int step[3] = {s.x, s.y, s.z};
        Word to = site;
        for (int a = 0; a < 3; ++a) {
            if (step[a] != 0) {
                to += at[a] + 1 == n ? strides[a] - n * strides[a] : strides[a];
            }
        }
        return to;
    }
    template <int d>
    Word wrapBackward(Word site, const Coords& c) const {
        constexpr Step s = Lattice::steps[d];
        const Word at[3] = {c.x, c.y, c.z};
        const int step[3] = {s.x, s.y, s.z};
        Word to = site;
        for (int a = 0; a < 3; ++a) {
            if (step[a] != 0) {
                to += at[a] == 0 ? n * strides[a] - strides[a] : Word{0} - strides[a];
            }
        }
        return to;
    }
};

// The elements of an n-sided lattice that a trial opens: its sites, or its bonds (those inside
// the grid on open boundaries). Honeycomb tori take even n only.
std::int64_t latticeSites(LatticeKind lattice, int n);
std::int64_t elementCount(LatticeKind lattice, Model model, Boundary boundary, int n);
// The positions of a trial's opening order: the sites, or every site's bond directions (with
// the bonds the lattice lacks among them).
std::int64_t orderSize(LatticeKind lattice, Model model, int n);

// The same for an open grid `width` sites wide and `height` high of a two-dimensional lattice
// (--shape): its elements, and its order's positions.
std::int64_t rectangleElements(LatticeKind lattice, Model model, int width, int height);
std::int64_t rectangleOrderSize(LatticeKind lattice, Model model, int width, int height);
// Whether the rectangle's sweep runs the lattice and model: square sites or bonds, triangular
// sites.
bool onRectangleLattice(LatticeKind lattice, Model model);
// The least side of a rectangle of the model (a bond grid of one row or column spans before any
// bond opens), and the most sites its order of positions holds in 32 bits.
int rectangleLeastSide(Model model);
std::int64_t rectangleMostSites(LatticeKind lattice, Model model);

// "W x N" (and "x N" again for the cubic lattice's third side): a grid of the lattice as the
// messages, summaries and plots name it, with `times` between the sides.
std::string gridLabel(LatticeKind lattice, int width, int n, const char* times = " x ");

// The sides a trial takes on the lattice and model: its order and counts must fit 32 bits, and
// a bond lattice of one row has no bond to open. (A honeycomb torus takes even sides only.)
struct TrialSides {
    int low = 1;
    int high = 1;
};
TrialSides trialSides(LatticeKind lattice, Model model);

// The library's own check of its entry points, in every build: throws std::invalid_argument
// "<where>: <what> must be <accepted>, not <value>" unless `holds`.
void require(bool holds, const char* where, const char* what, const std::string& accepted,
             long long value);
// Throws std::invalid_argument naming `where` unless there are 0 or more trials and 1 or more
// threads.
void requireRun(const char* where, std::int64_t trials, int threads);
// Throws std::invalid_argument naming `where` unless each p is from 0 to 1.
void requireProbabilities(const char* where, const std::vector<double>& ps);
// Throws std::invalid_argument naming `where` unless side n is one trialSides takes (and even on
// the honeycomb torus).
void requireTrialSide(const char* where, int n, LatticeKind lattice, Model model,
                      Boundary boundary = Boundary::open);
