#pragma once

#include "engine/Lattice.h"
#include "engine/Study.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The grid panel's lattices other than the console's square sites: the explorer's own sweep
// (Sweep.h) opening the sites or bonds of the lattice in the order of the command's trial, so
// that the count at which the page first spans or wraps is the one `percolation-stats --lattice
// ... --model ... --counts` gives for that trial. Only the bonds the lattice has are counted and
// stepped over, as the command counts them.
//
// The picture is of one layer (the cubic lattice's chosen one, else the whole lattice): a
// block of 2 x 2 bytes a site, the site at its top left, then its bond to the right, its bond
// down and at the bottom right its bond to (r + 1, c + 1) on the triangular lattice, or to the
// next layer on the cubic one. Bytes are made in slices bounded by time: a first pass finds
// every open site's root and its cluster's size and flags, a second writes the bytes.
class LatticeSession {
public:
    // The bytes of the picture. In a cluster's colour: closed, open, full (joined to the first
    // row), spanning or wrapping, the largest other cluster, then ten for the rest; beside them
    // a bond the lattice lacks (or a site's empty corner), and a bond model's site no open
    // bond reaches.
    enum Byte : std::uint8_t {
        pixelClosed = 0,
        pixelOpen = 1,
        pixelFull = 2,
        pixelSpanning = 3,
        pixelLargest = 4,
        pixelFirstColour = 5,
        pixelColours = 10,
        pixelLacking = 15,
        pixelAlone = 16,
    };

    struct Figures {
        std::int64_t groups = 0;   // open clusters (every site is one under bonds before any opens)
        std::int64_t largest = 0;  // sites in the largest
        std::int64_t spanning = 0;  // clusters that span (open) or wrap (periodic)
    };

    LatticeSession(LatticeKind lattice, Model model, Boundary boundary, int n, std::uint64_t seed,
                   std::uint64_t trial);
    ~LatticeSession();
    LatticeSession(const LatticeSession&) = delete;
    LatticeSession& operator=(const LatticeSession&) = delete;

    int side() const { return n; }
    int layers() const { return lattice == LatticeKind::cubic ? n : 1; }
    // Sites, or bonds the lattice has.
    std::int64_t elements() const { return total; }
    std::int64_t opened() const { return count; }

    // Opens the next element of the order the lattice has and is closed; its number, or -1 once
    // all are open. During a replay it asks for one more (and answers 0).
    std::int64_t step();
    // Opens an element (a site, or a bond as Lattice.h numbers it) out of the order; false if it
    // is not one the lattice has or is open already. During a replay it waits for its end.
    bool openByHand(std::int64_t element);
    // The elements opened by hand since the order's prefix, in turn, and that prefix's length.
    const std::vector<std::int32_t>& handOpenings() const { return byHand; }
    std::int64_t prefixLength() const { return prefix; }
    // Elements opened in the order, before and after those by hand.
    std::int64_t orderOpened() const { return count - static_cast<std::int64_t>(byHand.size()); }
    // Steps until orderOpened() is `k`, once a replay and the openings by hand waiting on it are
    // done (an address's steps after its openings by hand).
    void stepTo(std::int64_t k);
    // Steps until `target` are open, `count` more, or the deadline (nowMs) passes, stopping
    // after the first span or wrap if asked; how many it opened. Nothing while a lower prefix
    // is being replayed (work()).
    std::int64_t advance(std::int64_t steps, std::int64_t target, double deadline,
                         bool stopAtPercolation);
    // The first k elements of the order alone: from an empty lattice when k is below what is
    // open or any were opened by hand, replayed by work().
    void showPrefix(std::int64_t k);
    // Replays, then makes the picture, until the deadline; whether the picture shows the
    // openings as they are.
    bool work(double deadline);
    bool pictureReady() const { return ready; }

    // The counts at which it first spanned (open boundaries) or wrapped along x, y, z; 0 not yet.
    std::int64_t spannedAt() const { return firstSpan; }
    std::int64_t wrappedAt(int axis) const { return firstWrap[static_cast<std::size_t>(axis)]; }
    // The first span or wrap in any direction (the command's count for the trial), 0 not yet.
    std::int64_t percolatedAt() const;

    void setLayer(int z);
    int layer() const { return shownLayer; }
    // The last picture made, (2n)^2 bytes, and its figures.
    const std::vector<std::uint8_t>& states(bool clusters) const {
        return clusters ? shownClusters : shownStates;
    }
    const Figures& figures() const { return shownFigures; }
    // The roots of each site of the shown layer as of the last picture (-1 closed).
    const std::vector<std::int32_t>& roots() const { return shownRoots; }

    static double nowMs();

    struct Sweeper;  // the sweep of the lattice, model and boundary

private:
    LatticeKind lattice;
    Model model;
    Boundary boundary;
    int n;
    std::int64_t total;
    std::int64_t sites;
    std::uint64_t key;
    std::unique_ptr<Sweeper> sweeper;

    std::int64_t count = 0;   // elements open
    std::int64_t prefix = 0;  // of them, opened in the order before any by hand
    std::vector<std::int32_t> byHand;
    std::vector<std::int64_t> handWaiting;  // asked for during a replay
    std::int64_t stepsTo = 0;               // stepTo() waiting on a replay
    std::int64_t wanted = 0;                // what work() replays to
    std::int64_t firstSpan = 0;
    std::array<std::int64_t, 3> firstWrap{};
    std::vector<std::uint8_t> openBond;   // under bonds: each element, whether open
    std::vector<std::uint8_t> wrapFlags;  // at a site that was once a root: its cluster wrapped

    // The picture being made: phase 0 replays, 1 finds roots, 2 writes the bytes.
    int phase = 0;
    std::int64_t cursor = 0;
    bool ready = false;
    int shownLayer = 0;
    std::vector<std::int32_t> rootOf;
    std::vector<std::int32_t> sizeOf;   // at a root: its cluster's sites
    std::vector<std::uint8_t> flagsOf;  // at a root: 1 first row, 2 last row, 4 8 16 wraps
    Figures building;
    std::int32_t largestOther = -1;
    std::vector<std::uint8_t> states0, clusters0;
    std::vector<std::uint8_t> shownStates, shownClusters;
    std::vector<std::int32_t> shownRoots;
    Figures shownFigures;

    void reset();
    void note(int flags);
    std::int64_t stepOrder();
    bool isOpenElement(std::uint32_t element) const;
    // Opens a closed element; false where the lattice lacks it.
    bool openElement(std::uint32_t element);
    void dirty();
    bool findRoots(double deadline);
    bool writeBytes(double deadline);
    std::uint8_t clusterByte(std::int32_t root, bool clusters) const;
    bool spans(std::int32_t root) const;
};

// The refusal of a lattice the grid panel cannot draw ("" when it can): the command line's
// sides, the honeycomb torus's even side, and the page's own most (1024 a side, 64 for cubic).
std::string latticeGridRefusal(LatticeKind lattice, Model model, Boundary boundary, int n);
