/*
 * Turns Python arguments into checked C++ values, raising TypeError for a wrong kind of object
 * and, as a rule, ValueError for a value out of range, with the argument named in the message.
 * Whole numbers pass through one reader that yields decimal text, and the rules in limits then
 * judge that text, so a huge int meets a range check before it is narrowed to a C++ type. The
 * lattice, model and boundary have to be read before a side, and the side before counts, as each
 * range depends on them. The last part sets a request's memory against what the machine has and
 * picks a thread count, raising MemoryError or warning through the class made at the top.
 */
#include "Arguments.h"

#include "explorer/stats/Resources.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <limits>

namespace arguments {

// Derived from RuntimeWarning, so a caller's filter for RuntimeWarning catches it too.
PyObject* warningClass() {
    // Made once, owned by the module from then on (bindings add it as an attribute).
    static PyObject* const made = PyErr_NewExceptionWithDoc(
        "percolation.PercolationWarning",
        "A warning of the percolation package: fewer threads than asked, a fit with no "
        "degrees of freedom, sizes too small for the estimate's corrections.",
        PyExc_RuntimeWarning, nullptr);
    return made;
}

namespace {

// The bare class name without its module: a numpy.float64 is reported as float64.
std::string typeName(py::handle value) {
    return py::str(py::type::handle_of(value).attr("__name__"));
}

// A str argument that names one of a few choices: `read` gives its value, or nothing.
template <typename Read>
auto choice(py::handle value, const char* name, const char* accepted, Read read) {
    // The type is tested before the cast, so that a wrong type gets a TypeError naming the
    // argument instead of pybind11's own cast error.
    if (!py::isinstance<py::str>(value)) {
        throw py::type_error(std::string(name) + " must be a str, " + accepted + ", not " +
                             typeName(value));
    }
    if (const auto chosen = read(value.cast<std::string>())) {
        return *chosen;
    }
    // At most 66 bytes of the repr go into the message, so a very long string does not flood it.
    throw py::value_error(
        limits::refusal(name, accepted, py::repr(value).cast<std::string>().substr(0, 66)));
}

}  // namespace

// A masked array's mask would be dropped by numpy.asarray: refused in its place.
void refuseMasked(py::handle value, const char* name) {
    const py::module_ numpy = py::module_::import("numpy");
    // The isinstance test also catches subclasses of MaskedArray.
    if (py::isinstance(value, numpy.attr("ma").attr("MaskedArray"))) {
        throw py::type_error(std::string(name) +
                             " must not be a masked array: its mask would be ignored; pass "
                             "its unmasked values (a.compressed())");
    }
}

// Reads any object with __index__ as an int and returns two strings: text for the range checks,
// and shown for messages. Both are the decimal digits, with a minus sign if negative, unless the
// number is enormous. The range is left to the caller.
Whole whole(py::handle value, const char* name) {
    // An array of one value is no int: numpy's own refusal ("only integer scalar arrays ...")
    // names neither the argument nor what is wanted.
    if (py::isinstance<py::array>(value) && py::reinterpret_borrow<py::array>(value).ndim() > 0) {
        // Only arrays with at least one dimension stop here. A zero-dimensional integer array goes
        // on and is read by its __index__ like a numpy integer.
        throw py::type_error(std::string(name) + " must be an int, not an array of shape " +
                             py::str(value.attr("shape")).cast<std::string>() +
                             " (for one value, pass a[0])");
    }
    // numpy's bool has __index__ (deprecated) but is no more an int than Python's.
    if (PyBool_Check(value.ptr()) != 0 || PyIndex_Check(value.ptr()) == 0 ||
        py::isinstance(value, py::module_::import("numpy").attr("bool_"))) {
        // Python's bool is a subclass of int, so without its own test True would be read as 1.
        throw py::type_error(std::string(name) + " must be an int, not " + typeName(value));
    }
    // PyNumber_Index returns a new reference, which steal takes over without another increment. A
    // null result means a Python error is already set, for instance by a failing __index__, and it
    // is passed on unchanged.
    const auto number = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
    if (!number) {
        throw py::error_already_set();
    }
    // Far beyond any limit: shown by its size, never as thousands of digits.
    const auto bits = number.attr("bit_length")().cast<std::size_t>();
    // 10**40 has 133 bits, so its text is empty and it is shown as "an int of 133 bits". The
    // largest number let through, 2**128 - 1, has 39 digits. bit_length ignores the sign, so
    // negative numbers are cut off at the same size.
    if (bits > 128) {
        return {"", "an int of " + std::to_string(bits) + " bits"};
    }
    const std::string text = py::str(number);
    return {text, text};
}

std::optional<int> threads(py::handle value) {
    // None leaves the choice open: threadsFor starts from the machine's CPU count when no number
    // was asked for.
    if (value.is_none()) {
        return std::nullopt;
    }
    return checked(value, "threads", limits::threads);
}

// The quoted choices are only wording for the messages; the function from limits decides what is
// accepted. A new choice has to be added in both places, here and in the two readers below.
Boundary boundary(py::handle value) {
    return choice(value, "boundary", "'open' or 'periodic'", limits::checkBoundary);
}

LatticeKind lattice(py::handle value) {
    return choice(value, "lattice", "'square', 'triangular', 'honeycomb' or 'cubic'",
                  limits::checkLattice);
}

Model model(py::handle value) {
    return choice(value, "model", "'site' or 'bond'", limits::checkModel);
}

int side(py::handle value, LatticeKind lattice, Model model, Boundary boundary) {
    const Whole given = whole(value, "n");
    const limits::Whole<int> sides = limits::latticeSide(lattice, model);
    // The plain square site grid is called just "n" in messages; for other combinations the name
    // adds the lattice and model, since the permitted sides depend on them.
    const bool plain = lattice == LatticeKind::square && model == Model::site;
    const std::string name = plain ? std::string("n")
                                   : std::string("n on the ") + limits::latticeName(lattice) +
                                         " lattice (" + limits::modelName(model) + ")";
    const auto n = sides.read(given.text);
    if (!n) {
        throw py::value_error(limits::refusal(name, sides.accepted(), given.shown));
    }
    // A second test for sides that lie within the range but do not suit the boundary. Its message
    // is worded for the honeycomb torus alone, so a further case in latticeSideRefusal would need
    // its own text.
    if (limits::latticeSideRefusal(lattice, model, boundary, *n)) {
        throw py::value_error(
            limits::refusal("n on the honeycomb torus (lattice='honeycomb', boundary='periodic')",
                            limits::acceptedHoneycombTorusSide, given.shown));
    }
    return *n;
}

bool flag(py::handle value, const char* name) {
    // Needed before the cast below, which converts by truth value and would take None as False.
    if (PyBool_Check(value.ptr()) == 0 &&
        !py::isinstance(value, py::module_::import("numpy").attr("bool_"))) {
        throw py::type_error(std::string(name) + " must be True or False, not " + typeName(value));
    }
    return py::cast<bool>(value);
}

// Indices run from 0 to size - 1 and do not count from the end as Python's do, so -1 is refused.
// The size must not exceed what int can index, because the result is narrowed to int.
int index(py::handle value, const char* operation, const char* name, std::int64_t size) {
    const Whole given = whole(value, name);
    // With size 0 the range is 0 to -1, which holds nothing, so each index is refused and the
    // message says there are no elements.
    const limits::Whole<std::int64_t> range{0, size - 1};
    if (const auto read = range.read(given.text)) {
        return static_cast<int>(*read);
    }
    std::string message = std::string(operation) + ": " + name + " = " + given.shown;
    message += size > 0 ? " is out of range 0 to " + std::to_string(size - 1)
                        : " is out of range: there are no elements";
    throw py::index_error(message);
}

std::vector<int> counts(py::handle value, int n, LatticeKind lattice, Model model) {
    refuseMasked(value, "counts");
    const py::module_ numpy = py::module_::import("numpy");
    py::array array;
    try {
        // Lists, tuples and arrays all become one numpy array here, so the checks below work on
        // its shape and dtype rather than item by item.
        array = numpy.attr("asarray")(value);
    } catch (py::error_already_set&) {
        throw py::type_error("counts must be a sequence of ints, not " + typeName(value));
    }
    // numpy wraps what it does not see as a sequence, such as a single number or a set, in an
    // array of no dimensions.
    if (array.ndim() == 0) {
        throw py::type_error("counts must be a sequence of ints, not " + typeName(value));
    }
    if (array.ndim() != 1) {
        throw py::value_error("counts must be one-dimensional, not of shape " +
                              py::str(array.attr("shape")).cast<std::string>());
    }
    const auto size = static_cast<std::int64_t>(array.size());
    if (!limits::trials.holds(size)) {
        throw py::value_error(limits::refusal("the number of counts", limits::trials.accepted(),
                                              std::to_string(size)));
    }
    // Kinds i and u are the signed and unsigned integers. Floats are refused even when whole, as
    // in [1.0, 2.0], and so are bools and object arrays.
    const char kind = array.dtype().kind();
    if (kind != 'i' && kind != 'u') {
        throw py::type_error("counts must be ints, not " +
                             py::str(array.dtype()).cast<std::string>());
    }
    const limits::Whole<std::int64_t> range = limits::trialCount(n, lattice, model, Boundary::open);
    const bool plain = lattice == LatticeKind::square && model == Model::site;
    const std::string accepted =
        range.accepted() +
        (plain ? " (the open cells of a " + std::to_string(n) + " x " + std::to_string(n) + " grid)"
               : std::string(" (the open ") + (model == Model::bond ? "bonds" : "sites") +
                     " of the " + limits::latticeName(lattice) + " lattice of side " +
                     std::to_string(n) + ")");
    // If the smallest and largest lie in the range, so do all between them, so two values are
    // checked instead of the whole array. They go through whole as text, so a uint64 above the
    // int64 maximum is refused rather than wrapped to a negative number.
    for (const py::object& bound : {array.attr("min")(), array.attr("max")()}) {
        const Whole given = whole(bound, "counts");
        if (!range.read(given.text)) {
            throw py::value_error(limits::refusal("each count", accepted, given.shown));
        }
    }
    // Narrowed only after the range check, since astype would wrap larger values silently; the
    // range's upper end must therefore fit in 32 bits. The copy is contiguous, so the pointer pair
    // covers the values even when the input was a slice such as a[::2].
    const auto narrow = array.attr("astype")(numpy.attr("int32")).cast<py::array_t<int>>();
    return {narrow.data(), narrow.data() + narrow.size()};
}

std::vector<double> pValues(py::handle value, const char* name) {
    std::vector<double> ps;
    const auto one = [&](py::handle item) {
        // PyNumber_Check also accepts bools and complex numbers, so both are excluded by name.
        if (PyBool_Check(item.ptr()) != 0 || PyNumber_Check(item.ptr()) == 0 ||
            PyComplex_Check(item.ptr()) != 0) {
            throw py::type_error(std::string(name) +
                                 " must be a float or a sequence of floats, not " + typeName(item));
        }
        ps.push_back(py::cast<double>(py::float_(py::reinterpret_borrow<py::object>(item))));
    };
    if (py::isinstance<py::str>(value) || PyBool_Check(value.ptr()) != 0) {
        throw py::type_error(std::string(name) + " must be a float or a sequence of floats, not " +
                             typeName(value));
    }
    refuseMasked(value, name);
    // Python and numpy scalars take this branch. A numpy array has both the number and the
    // sequence slots, so it goes to the other one, even with no dimensions.
    if (PyNumber_Check(value.ptr()) != 0 && PySequence_Check(value.ptr()) == 0) {
        one(value);
    } else {
        py::sequence items;
        try {
            const py::object array = py::module_::import("numpy").attr("asarray")(value);
            if (array.attr("ndim").cast<int>() > 1) {
                // This is a C++ exception of pybind11 and not an error_already_set, so the catch
                // below lets it through with its message intact.
                throw py::value_error(std::string(name) +
                                      " must be a float or a one-dimensional sequence of "
                                      "floats, not an array of shape " +
                                      py::str(array.attr("shape")).cast<std::string>());
            }
            // ravel gives a zero-dimensional array one element. tolist turns numpy's values into
            // Python's own, so a numpy bool arrives as a bool and is refused by the check in one.
            items = array.attr("ravel")().attr("tolist")();
        } catch (py::error_already_set&) {
            throw py::type_error(std::string(name) +
                                 " must be a float or a sequence of floats, not " +
                                 typeName(value));
        }
        for (const py::handle item : items) {
            one(item);
        }
    }
    if (!limits::pValuesHold(ps)) {
        // The first value outside 0 to 1 is shown: [0.2, 1.5, 2] reports 1.5. The length stands in
        // the message when each value is within bounds and the list itself is refused.
        std::string shown = "a list of " + std::to_string(ps.size());
        for (const double p : ps) {
            // Written as a negation so that NaN, which fails both comparisons, counts as out of
            // range.
            if (!(p >= 0 && p <= 1)) {
                shown = py::repr(py::float_(p)).cast<std::string>();
                break;
            }
        }
        throw py::value_error(limits::refusal(name, limits::acceptedPNumbers, shown));
    }
    return ps;
}

std::vector<std::int64_t> wholeList(py::handle value, const char* name,
                                    const limits::Whole<std::int64_t>& range, std::size_t most) {
    // A str is a sequence too, and would otherwise be taken apart into characters.
    if (py::isinstance<py::str>(value) || PySequence_Check(value.ptr()) == 0) {
        throw py::type_error(std::string(name) + " must be a sequence of ints, not " +
                             typeName(value));
    }
    const auto items = py::reinterpret_borrow<py::sequence>(value);
    // The length is checked before any item is read, so an overlong list is refused without
    // converting its items.
    if (items.empty() || items.size() > most) {
        throw py::value_error(std::string(name) + " must list 1 to " + std::to_string(most) +
                              " values, not " + std::to_string(items.size()));
    }
    std::vector<std::int64_t> values;
    for (const py::handle item : items) {
        values.push_back(checked(item, name, range));
    }
    return values;
}

limits::Shape shape(py::handle value) {
    if (py::isinstance<py::str>(value) || PySequence_Check(value.ptr()) == 0) {
        throw py::type_error("shape must be a (width, height) pair of ints, not " +
                             typeName(value));
    }
    const auto items = py::reinterpret_borrow<py::sequence>(value);
    if (items.size() != 2) {
        throw py::value_error("shape must be " + std::string(limits::acceptedShapeSides) +
                              ", not " + std::to_string(items.size()) + " values");
    }
    // The pair (20, 30) is checked as "20x30". A side of more than 128 bits has an empty text,
    // which the condition below refuses by itself, whatever the joined text would read as.
    const Whole width = whole(items[0], "shape's width");
    const Whole height = whole(items[1], "shape's height");
    // As the command line reads "WIDTHxHEIGHT": the same check of the same text.
    if (const auto read = limits::checkShape(width.text + "x" + height.text);
        read && !width.text.empty() && !height.text.empty()) {
        return *read;
    }
    throw py::value_error("shape must be " + std::string(limits::acceptedShapeSides) + ", not (" +
                          width.shown + ", " + height.shown + ")");
}

limits::TauRange tauRange(py::handle value) {
    if (py::isinstance<py::str>(value) || PySequence_Check(value.ptr()) == 0) {
        throw py::type_error("tau_range must be a (from, to) pair of ints, not " + typeName(value));
    }
    const auto items = py::reinterpret_borrow<py::sequence>(value);
    if (items.size() != 2) {
        throw py::value_error("tau_range must be " + std::string(limits::acceptedTauRangeNumbers) +
                              ", not " + std::to_string(items.size()) + " values");
    }
    // The pair (10, 200) is checked as "10:200", with the same separate test for empty texts as in
    // shape.
    const Whole from = whole(items[0], "tau_range's from");
    const Whole to = whole(items[1], "tau_range's to");
    // As the command line reads "FROM:TO": the same check of the same text.
    if (const auto read = limits::checkTauRange(from.text + ":" + to.text);
        read && !from.text.empty() && !to.text.empty()) {
        return *read;
    }
    throw py::value_error("tau_range must be " + std::string(limits::acceptedTauRangeNumbers) +
                          ", not (" + from.shown + ", " + to.shown + ")");
}

namespace {

// Reading what memory is available takes about eight files of /proc and the cgroup, 100-250
// microseconds, which a loop of small calls would pay every time: a request below this is
// not measured against it, as every machine that runs Python has that much.
constexpr std::uint64_t smallRequest = std::uint64_t{64} << 20;

// The CPUs and the per-thread overhead, read once: they are the job's, fixed as it starts.
const stats::Machine& fixedMachine() {
    // The 0 stands in the place of the available memory, which changes while the process runs;
    // threadsFor fills it in on its own copy.
    static const stats::Machine read{stats::usableCpus(), 0, stats::threadOverhead()};
    return read;
}

}  // namespace

// Raises MemoryError before the work starts if bytes exceed the memory now available; what begins
// the message.
void fitsInMemory(std::uint64_t bytes, const std::string& what) {
    if (bytes <= smallRequest) {
        return;
    }
    const std::uint64_t available = stats::availableMemory();
    if (bytes > available) {
        // PyErr_SetString copies the text, so the temporary string may end with the statement.
        // error_already_set then carries the pending Python error out through C++.
        PyErr_SetString(PyExc_MemoryError, (what + " needs " + stats::gibibytes(bytes) + ", but " +
                                            stats::gibibytes(available) + " of memory is available")
                                               .c_str());
        throw py::error_already_set();
    }
}

std::uint64_t threadsOverhead(int threads) {
    // A negative count would become a huge number when cast to unsigned, so it counts as 0.
    return fixedMachine().threadOverhead * static_cast<std::uint64_t>(std::max(threads, 0));
}

// Estimates what the wanted threads need, measures memory only if that is more than a small
// request, and leaves the decision to chooseThreads. A refusal becomes a MemoryError and a note
// becomes a warning.
int threadsFor(const stats::ThreadDemand& demand) {
    // The threads of earlier calls leave their arenas and cached stacks mapped, and the next
    // call's threads reuse them: counted again, a second call under an address-space limit was
    // refused where the first had run.
    static std::atomic<int> threadsBefore{0};
    stats::Machine machine = fixedMachine();
    // No more threads than trials: with 8 CPUs, no number asked for and 3 trials, 3 are wanted.
    const std::int64_t wanted = std::min<std::int64_t>(
        demand.asked ? *demand.asked : static_cast<int>(machine.hardwareThreads), demand.trials);
    // Multiplied and added in double, where a product too large for 64 bits does not wrap to a
    // small one. Four threads of 10 MiB with 2 MiB overhead each and 8 MiB shared make 56 MiB,
    // which is below the 64 MiB limit and so is not measured.
    const double asks = static_cast<double>(demand.perThread + machine.threadOverhead) *
                            static_cast<double>(std::max<std::int64_t>(wanted, 1)) +
                        static_cast<double>(demand.shared);
    // The largest 64-bit value marks memory that was not measured. The next condition tests for
    // it, because adding the reused memory to it would wrap round to a small number.
    machine.availableMemory = asks <= static_cast<double>(smallRequest)
                                  ? std::numeric_limits<std::uint64_t>::max()
                                  : stats::availableMemory();
    if (machine.threadOverhead > 0 &&
        machine.availableMemory != std::numeric_limits<std::uint64_t>::max()) {
        // Each keeps its allocator's arena; glibc caches the stacks of ended threads up to
        // 40 MiB in all.
        constexpr std::uint64_t arena = 64ULL << 20;
        constexpr std::uint64_t stack = 8ULL << 20;
        constexpr std::uint64_t stackCache = 40ULL << 20;
        // Only threads that ran before and are wanted again count as reused. With 8 before and 4
        // wanted, 4 arenas give 256 MiB and 4 stacks 32 MiB, so 288 MiB is added; with 8 wanted it
        // is 512 MiB plus the stack cache's cap of 40 MiB.
        const auto reused = static_cast<std::uint64_t>(
            std::max<std::int64_t>(0, std::min<std::int64_t>(threadsBefore.load(), wanted)));
        machine.availableMemory += reused * arena + std::min(reused * stack, stackCache);
    }
    const stats::ThreadChoice choice = stats::chooseThreads(demand, machine);
    if (choice.refusal) {
        PyErr_SetString(PyExc_MemoryError, choice.refusal->c_str());
        throw py::error_already_set();
    }
    // The package's functions call the compiled part from their own frame, under the wrapper
    // that names unknown keywords: two frames up is the caller's line.
    if (choice.note && PyErr_WarnEx(warningClass(), choice.note->c_str(), 3) != 0) {
        throw py::error_already_set();  // warnings turned into errors
    }
    // Keeps the largest count chosen so far, and is updated only after the refusal and the warning
    // have been passed, so a call that raises adds nothing.
    threadsBefore = std::max(threadsBefore.load(), choice.threads);
    return choice.threads;
}

}  // namespace arguments
