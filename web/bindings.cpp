// The page's view of the library: each class and function the page calls, registered with
// embind. Each class checks what reaches it (Marshal.h): a constructor given a bad seed, trial
// or size raises a RangeError with the command's own refusal, a bad study keeps its refusal for
// error(), and a bad call on a good object answers (false, 0) rather than breaking the module.
// Seeds and trial numbers come as decimal text because they need all 64 bits.
#include "ExplorerRun.h"
#include "Marshal.h"
#include "PageGrid.h"
#include "PageLattice.h"
#include "PageViews.h"
#include "StudyRun.h"

#include <emscripten/bind.h>

using namespace page;

// This block runs while the module starts up, before the page can call anything, and it ties each
// JavaScript name to a C++ address. The quoted strings are the page's interface: renaming a C++
// method needs only its pointer changed here, while editing a string breaks callers with no
// compile error. Embind takes argument and result types from each pointer, so a changed signature
// changes what the page must pass, with no edit here. Text for 64-bit values matters because a
// JavaScript number is exact only up to 2^53: 9007199254740993 would arrive as 9007199254740992.
EMSCRIPTEN_BINDINGS(percolation) {
    using emscripten::class_;
    // Constants are copied into the module object once at startup, so the page can read the limits
    // compiled into C++ and need not repeat the figures.
    emscripten::constant("maxDim", Percolation::maxDim);
    // The page's name differs from the C++ one here; script code must use maxExactSide.
    emscripten::constant("maxExactSide", maxPageExactSide);
    // Taking a plain address works only while the function has a single overload; adding a second
    // makes it ambiguous, and the line would then need emscripten::select_overload.
    emscripten::function("sizesCurveSvg", &sizesCurveSvg);
    emscripten::function("exactSpanning", &exactSpanning);
    emscripten::function("overlaySvg", &overlaySvg);
    emscripten::function("jsonNumber", &jsonNumber);
    // The checks from here to latticeGridProblem are free functions, so the page can call them
    // without first constructing a grid, lattice or run.
    emscripten::function("checkPValues", &checkPValues);
    emscripten::function("checkSeed", &checkSeed);
    emscripten::function("fitCorrectionProblem", &fitCorrectionProblem);
    emscripten::function("latticeGridProblem", &latticeGridProblem);
    // Objects of the four classes live on the module's heap, where JavaScript's garbage collection
    // can't be relied on to free them, so the page must call delete() on each one it is done with.
    // The bool argument is converted by truthiness: the text "false" arrives as true.
    class_<PageGrid>("PageGrid")
        .constructor<double, bool, const std::string&, const std::string&>()
        .function("size", &PageGrid::size)
        .function("compression", &PageGrid::compression)
        .function("setCompression", &PageGrid::setCompression)
        .function("open", &PageGrid::open)
        .function("step", &PageGrid::step)
        .function("advance", &PageGrid::advance)
        .function("showPrefix", &PageGrid::showPrefix)
        .function("work", &PageGrid::work)
        .function("restore", &PageGrid::restore)
        .function("openings", &PageGrid::openings)
        .function("prefixLength", &PageGrid::prefixLength)
        .function("nextPosition", &PageGrid::nextPosition)
        .function("pictureReady", &PageGrid::pictureReady)
        .function("figuresReady", &PageGrid::figuresReady)
        .function("countedOpenings", &PageGrid::countedOpenings)
        .function("percolates", &PageGrid::percolates)
        .function("percolatedAt", &PageGrid::percolatedAt)
        .function("openSites", &PageGrid::openSites)
        .function("groups", &PageGrid::groups)
        .function("largestGroup", &PageGrid::largestGroup)
        .function("longestPath", &PageGrid::longestPath)
        .function("compareCount", &PageGrid::compareCount)
        .function("accessCount", &PageGrid::accessCount)
        .function("topElement", &PageGrid::topElement)
        .function("bottomElement", &PageGrid::bottomElement)
        .function("states", &PageGrid::states)
        .function("clusterWork", &PageGrid::clusterWork)
        .function("clusterStates", &PageGrid::clusterStates)
        .function("clusterConflicts", &PageGrid::clusterConflicts)
        .function("cellState", &PageGrid::cellState)
        .function("parents", &PageGrid::parents);
    // Arguments are matched by position alone. Five of the six are strings, so swapping two raises
    // no type error in embind; keep this order in step with the class and the page.
    class_<PageLattice>("PageLattice")
        .constructor<const std::string&, const std::string&, const std::string&, double,
                     const std::string&, const std::string&>()
        .function("size", &PageLattice::size)
        .function("layers", &PageLattice::layers)
        .function("elements", &PageLattice::elements)
        .function("openElements", &PageLattice::openElements)
        .function("step", &PageLattice::step)
        .function("openByHand", &PageLattice::openByHand)
        .function("handOpenings", &PageLattice::handOpenings)
        .function("prefixLength", &PageLattice::prefixLength)
        .function("orderOpened", &PageLattice::orderOpened)
        .function("stepTo", &PageLattice::stepTo)
        .function("advance", &PageLattice::advance)
        .function("showPrefix", &PageLattice::showPrefix)
        .function("work", &PageLattice::work)
        .function("pictureReady", &PageLattice::pictureReady)
        .function("percolatedAt", &PageLattice::percolatedAt)
        .function("spannedAt", &PageLattice::spannedAt)
        .function("wrappedAt", &PageLattice::wrappedAt)
        .function("setLayer", &PageLattice::setLayer)
        .function("layer", &PageLattice::layer)
        .function("groups", &PageLattice::groups)
        .function("largest", &PageLattice::largest)
        .function("spanning", &PageLattice::spanning)
        .function("states", &PageLattice::states)
        .function("roots", &PageLattice::roots);
    // A size taken as double reaches C++ unaltered, even as 2.5 or NaN, whereas a 32-bit int could
    // turn 4294967301 into 5 before any check saw it. The string argument isn't coerced: passing a
    // number there raises embind's BindingError before the constructor runs.
    class_<ExplorerRun>("ExplorerRun")
        .constructor<double, const std::string&>()
        .function("run", &ExplorerRun::run)
        .function("done", &ExplorerRun::done)
        .function("elapsed", &ExplorerRun::elapsed)
        .function("summary", &ExplorerRun::summary)
        .function("curve", &ExplorerRun::curve)
        .function("values", &ExplorerRun::values)
        .function("curveSvg", &ExplorerRun::curveSvg)
        .function("trialCounts", &ExplorerRun::trialCounts);
    // Embind picks a constructor by argument count alone and can't see C++ default arguments, so
    // each accepted length has its own entry: 5, 7 or 8. Six arguments raise a BindingError, and a
    // new constructor needs a count not already used. The val parameters are handles to JavaScript
    // values, so embind doesn't check their shape.
    class_<StudyRun>("StudyRun")
        .constructor<const val&, const std::string&, bool, bool, double>()
        .constructor<const val&, const std::string&, bool, bool, double, const std::string&,
                     const std::string&>()
        .constructor<const val&, const std::string&, bool, bool, double, const std::string&,
                     const std::string&, const val&>()
        .function("error", &StudyRun::error)
        .function("run", &StudyRun::run)
        .function("done", &StudyRun::done)
        .function("elapsed", &StudyRun::elapsed)
        .function("elements", &StudyRun::elements)
        .function("summary", &StudyRun::summary)
        .function("values", &StudyRun::values)
        .function("trialCounts", &StudyRun::trialCounts)
        .function("plotSvg", &StudyRun::plotSvg)
        .function("estimate", &StudyRun::estimate);
}
