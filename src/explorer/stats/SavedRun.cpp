#include "explorer/stats/SavedRun.h"

#include "arguments/Limits.h"
#include "cli/CommandLine.h"
#include "core/Percolation.h"
#include "engine/Lattice.h"
#include "explorer/stats/Plan.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <type_traits>
#include <utility>

namespace stats {

namespace {

constexpr const char* savedFormat = "percolation-stats trials";
// Version 2: trials open their cells in a uniform shuffled order; version 1 files hold counts of
// the earlier keyed order, which no longer replays, so they are refused. Version 3 files name
// their lattice and model, and their "trials" may be a list, one a size, for runs whose sizes
// have trials of their own. A run of the square lattice's sites with one count of trials is
// still written as version 2, which programs before lattices read too (and which means that
// lattice and model).
// Version 4 files are of --shape or --directions: "width" (with --shape; the one size is the
// height), "directions" and each run's "counts_left_right"; programs before them refuse them
// rather than take a rectangle for a square.
// Version 5: trials open their cells in the order without its array, keyed by what the trial
// is as well as its index, so the counts of versions 2 to 4 (the shuffled order) are not its
// trials: they still merge among themselves, never with version 5's, and neither resume nor
// verify. Every version 5 file names its lattice, model, width (when shaped) and directions.
// Version 6 files hold each size's groups of trials (the jackknife's, "groups" of the planned
// trials) as histograms of each event's count, not each trial's counts, so that their size
// does not grow with the trials; a merge of the shuffled order's files says so in
// "shuffled_order".
constexpr int savedVersion = 2;
constexpr int rectangleVersion = 4;
constexpr int keyedVersion = 5;
constexpr int latestVersion = 6;

}  // namespace

bool SavedRange::shuffledOrder() const {
    return version < keyedVersion || shuffled;
}

bool SavedHeader::shuffledOrder() const {
    return version < keyedVersion || shuffled;
}

std::string shuffledOrderRefusal(const SavedRange& range) {
    return shownArgument(range.file) +
           " holds trials of the shuffled opening order (file version " +
           std::to_string(range.version) + "), which this program no longer draws";
}

std::optional<SavedHeader> savedHeader(const std::string& file) {
    // The writer puts "runs", which holds every count, last: the fields before it are short,
    // and a file of many trials need not be parsed whole to know what it is. Inside a string
    // the key's quotes would be escaped, so the first ,"runs": is the key itself. A file whose
    // keys were put in another order (by another program) is parsed whole, its runs dropped.
    std::error_code error;
    if (std::filesystem::is_directory(file, error)) {
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string head(std::size_t{1} << 20, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    const auto read = [](const nlohmann::json& j) -> std::optional<SavedHeader> {
        if (!j.is_object() || j.value("format", "") != savedFormat || !j.contains("version")) {
            return std::nullopt;
        }
        SavedHeader header;
        header.version = j.value("version", 0);
        header.complete = j.value("complete", true);
        header.args = j.value("args", std::vector<std::string>{});
        header.shuffled = j.value("shuffled_order", false);
        return header;
    };
    try {
        const std::size_t runs = head.find(",\"runs\":");
        if (runs != std::string::npos) {
            if (auto header = read(nlohmann::json::parse(head.substr(0, runs) + "}"))) {
                return header;
            }
        }
        in.clear();
        in.seekg(0);
        const auto dropRuns = [](int depth, nlohmann::json::parse_event_t event,
                                 nlohmann::json& parsed) {
            return !(event == nlohmann::json::parse_event_t::key && depth == 1 && parsed == "runs");
        };
        return read(nlohmann::json::parse(in, dropRuns));
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

namespace {

// A histogram as a file holds it: its first count and trials, then each next count's step from
// the one before and its trials. Written as text, not through a JSON tree, which would hold
// several times the file's size.
void appendHistogram(std::string& out, const CountHistogram& h) {
    out += '[';
    int last = 0;
    bool first = true;
    for (const auto& [count, trials] : h.entries()) {
        if (!first) {
            out += ',';
        }
        first = false;
        out += std::to_string(count - last);
        out += ',';
        out += std::to_string(trials);
        last = count;
    }
    out += ']';
}

// The events a run records, as its study's counts have them.
std::vector<Event> eventsOf(Boundary boundary, LatticeKind lattice, bool directions) {
    StudyResult shape;
    shape.spans = {0};
    if (directions) {
        shape.spansLR = {0};
    }
    if (boundary == Boundary::periodic) {
        shape.wrapH = shape.wrapV = {0};
        if (lattice == LatticeKind::cubic) {
            shape.wrapZ = {0};
        }
    }
    return studyEvents(shape);
}

}  // namespace

std::string utcNow() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    std::array<char, 32> text{};
    const std::size_t length = std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%SZ", &utc);
    return std::string(text.data(), length);
}

std::string savedRunText(const Plan& plan, const std::vector<const SizeTrials*>& runs,
                         bool complete) {
    nlohmann::ordered_json j;
    std::vector<std::int64_t> trials;
    for (std::size_t i = 0; i < plan.sizes.size(); ++i) {
        trials.push_back(trialsOf(plan, i));
    }
    const bool oneCount = std::all_of(trials.begin(), trials.end(),
                                      [&](std::int64_t t) { return t == trials.front(); });
    j["format"] = savedFormat;
    j["version"] = latestVersion;
    if (plan.shuffledOrder) {
        j["shuffled_order"] = true;
    }
    j["sizes"] = plan.sizes;
    j["boundary"] = plan.boundary == Boundary::open ? "open" : "periodic";
    j["lattice"] = limits::latticeName(plan.lattice);
    j["model"] = limits::modelName(plan.model);
    if (plan.width > 0) {
        j["width"] = plan.width;
    }
    j["directions"] = plan.directions;
    j["seed"] = plan.seed;
    j["first_trial"] = plan.firstTrial;
    if (oneCount) {
        j["trials"] = trials.front();
    } else {
        j["trials"] = trials;
    }
    j["groups"] = plan.groups;
    if (plan.part > 0) {
        j["part"] = {plan.part, plan.parts};
        j["plan_first_trial"] = plan.planFirst;
        j["plan_trials"] = plan.planTrials;
    }
    j["complete"] = complete;
    j["args"] = plan.args;
    const RunDescription::Provenance& made = plan.madeBy;
    j["made_by"] = {{"program", made.program}, {"commit", made.commit}, {"host", made.host},
                    {"started", made.started}, {"written", utcNow()},   {"command", made.command}};
    if (!plan.partsMadeBy.empty()) {
        j["parts_made_by"] = nlohmann::ordered_json::array();
        for (const std::string& part : plan.partsMadeBy) {
            j["parts_made_by"].push_back(nlohmann::ordered_json::parse(part));
        }
    }
    // "runs" last, so that a file's header is read without its counts (savedHeader).
    std::string text = j.dump();
    text.pop_back();
    text += R"(,"runs":[)";
    const std::vector<Event> events = eventsOf(plan.boundary, plan.lattice, plan.directions);
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const SizeTrials& run = *runs[r];
        text += r > 0 ? ",{" : "{";
        text += R"("n":)" + std::to_string(run.n) + R"(,"threads":)" + std::to_string(run.threads) +
                R"(,"seconds":)" + nlohmann::json(run.seconds).dump() + R"(,"groups":[)";
        const std::vector<CountGroup>& groups = run.counts.groups();
        for (std::size_t g = 0; g < groups.size(); ++g) {
            const CountGroup& group = groups[g];
            text += g > 0 ? ",{" : "{";
            text += R"("first":)" + std::to_string(group.first) + R"(,"trials":)" +
                    std::to_string(group.trials) + R"(,"group":)" + std::to_string(group.group);
            for (const Event e : events) {
                text += std::string(",\"") + eventKey(e) + "\":";
                appendHistogram(text, group[e]);
            }
            text += '}';
        }
        text += "]}";
    }
    return text + "]}\n";
}

namespace {

// Reads a file's fields, refusing what --save could not have written with the file's name, the
// field, the value found and what was expected.
class FieldReader {
public:
    explicit FieldReader(std::string name) : name_(std::move(name)) {}

    [[noreturn]] void refuse(const std::string& field, const std::string& found,
                             const std::string& expected) const {
        throw RunError(name_ + " is damaged: " + field + " is " + found + ", expected " + expected);
    }
    [[noreturn]] void refuse(const std::string& field, const nlohmann::json& found,
                             const std::string& expected) const {
        refuse(field, shownArgument(found.dump(-1, ' ', true)), expected);
    }

    const nlohmann::json& at(const nlohmann::json& object, const char* key,
                             const std::string& field, const std::string& expected) const {
        const auto found = object.find(key);
        if (found == object.end()) {
            throw RunError(name_ + " is damaged: " + field + " is missing, expected " + expected);
        }
        return *found;
    }

    // A whole number from low (0 or more) to high; a file parsed holds those as unsigned.
    template <typename Int>
    Int whole(const nlohmann::json& value, const std::string& field, Int low, Int high) const {
        static_assert(std::is_integral_v<Int>);
        const bool fits = value.is_number_unsigned() &&
                          value.get<std::uint64_t>() >= static_cast<std::uint64_t>(low) &&
                          value.get<std::uint64_t>() <= static_cast<std::uint64_t>(high);
        if (!fits) {
            refuse(field, value,
                   "a whole number from " + std::to_string(low) + " to " + std::to_string(high));
        }
        return static_cast<Int>(value.get<std::uint64_t>());
    }

    template <typename Int>
    Int wholeAt(const nlohmann::json& object, const char* key, Int low, Int high) const {
        const std::string expected =
            "a whole number from " + std::to_string(low) + " to " + std::to_string(high);
        return whole<Int>(at(object, key, key, expected), std::string(key), low, high);
    }

    // Per-trial counts: `trials` of them (at most, with `upTo`), each from low to high.
    std::vector<int> counts(const nlohmann::json& run, const char* key, const std::string& where,
                            std::int64_t trials, bool upTo, int low, int high,
                            const std::string& meaning) const {
        const std::string field = where + "." + key;
        const nlohmann::json& list = at(run, key, field, "a list of counts");
        if (!list.is_array()) {
            refuse(field, list, "a list of counts");
        }
        const auto have = static_cast<std::int64_t>(list.size());
        if (upTo ? have > trials : have != trials) {
            refuse(field, std::to_string(have) + " counts",
                   (upTo ? "at most " : "") + std::to_string(trials) + ", one a trial");
        }
        std::vector<int> values;
        values.reserve(list.size());
        for (std::size_t t = 0; t < list.size(); ++t) {
            const nlohmann::json& c = list[t];
            if (!c.is_number_integer() || c.get<std::int64_t>() < low ||
                c.get<std::int64_t>() > high) {
                refuse(field + "[" + std::to_string(t) + "]", c,
                       "a whole number from " + std::to_string(low) + " to " +
                           std::to_string(high) + " (" + meaning + ")");
            }
            values.push_back(c.get<int>());
        }
        return values;
    }

    // A group's histogram of one event: its trials all from low to high.
    CountHistogram histogram(const nlohmann::json& group, const char* key, const std::string& where,
                             std::int64_t trials, int low, int high,
                             const std::string& meaning) const {
        const std::string field = where + "." + key;
        const std::string expected = "a histogram of " + std::to_string(trials) +
                                     " trials' counts: pairs of a step and its trials";
        const nlohmann::json& flat = at(group, key, field, expected);
        if (!flat.is_array() || flat.size() % 2 != 0) {
            refuse(field, flat, expected);
        }
        std::vector<CountHistogram::Entry> entries;
        entries.reserve(flat.size() / 2);
        std::int64_t count = 0;
        for (std::size_t k = 0; k < flat.size(); k += 2) {
            const std::string at = field + "[" + std::to_string(k) + "]";
            const std::int64_t step = flat[k].is_number_unsigned()
                                          ? static_cast<std::int64_t>(std::min<std::uint64_t>(
                                                flat[k].get<std::uint64_t>(), INT32_MAX))
                                          : -1;
            count = k == 0 ? step : count + step;
            if (step < (k == 0 ? low : 1) || count < low || count > high) {
                const std::string counts =
                    std::to_string(low) + " to " + std::to_string(high) + " (" + meaning + ")";
                refuse(at, flat[k],
                       k == 0 ? "a whole number from " + counts
                              : "a step of 1 or more to a count from " + counts);
            }
            // At most a group's trials, which fit a histogram's four bytes.
            entries.emplace_back(static_cast<int>(count),
                                 static_cast<std::int32_t>(whole<std::int64_t>(
                                     flat[k + 1], field + "[" + std::to_string(k + 1) + "]", 1,
                                     std::min<std::int64_t>(trials, INT32_MAX))));
        }
        std::optional<CountHistogram> h = CountHistogram::fromEntries(std::move(entries));
        if (!h || h->trials() != trials) {
            refuse(field, std::to_string(h ? h->trials() : 0) + " trials", expected);
        }
        return std::move(*h);
    }

private:
    std::string name_;
};

}  // namespace

namespace {

// A version 6 run: its groups of trials, in trial order, each with every event's histogram.
void readGroups(const FieldReader& read, const nlohmann::json& r, const std::string& where,
                const SavedRange& range, std::size_t i, bool upTo, int low, int high,
                const std::string& open, SizeTrials& run) {
    const std::string field = where + ".groups";
    const nlohmann::json& groups = read.at(r, "groups", field, "a list of groups of trials");
    if (!groups.is_array()) {
        read.refuse(field, groups, "a list of groups of trials");
    }
    const std::vector<Event> events = eventsOf(range.boundary, range.lattice, range.directions);
    const auto meaning = [&](Event e) {
        switch (e) {
        case Event::spans:
            return open + (range.boundary == Boundary::open ? " when the grid first spans"
                                                            : " at the first wrap");
        case Event::leftRight:
            return open + " when the grid first spans left to right";
        case Event::spanEither:
            return open + " when the grid first spans either way";
        case Event::spanBoth:
            return open + " when the grid first spans both ways";
        case Event::wrapH:
            return open + " at the first horizontal wrap";
        case Event::wrapV:
            return open + " at the first vertical wrap";
        case Event::wrapZ:
            return open + " at the first wrap along z";
        case Event::wrapAll:
            return open + " when it has wrapped along every axis";
        }
        return open;
    };
    std::uint64_t next = range.first;
    const std::int64_t planned = range.sizeTrials[i];
    for (std::size_t k = 0; k < groups.size(); ++k) {
        const std::string at = field + "[" + std::to_string(k) + "]";
        const nlohmann::json& g = groups[k];
        if (!g.is_object()) {
            read.refuse(at, g, "an object");
        }
        CountGroup group;
        // A file holds one range of trials: each group follows the one before.
        group.first =
            read.whole<std::uint64_t>(read.at(g, "first", at + ".first", "the group's first trial"),
                                      at + ".first", next, next);
        group.trials =
            read.whole<std::int64_t>(read.at(g, "trials", at + ".trials", "a count of trials"),
                                     at + ".trials", 1, planned - run.counts.trials());
        group.group = read.whole<std::int64_t>(read.at(g, "group", at + ".group", "an index"),
                                               at + ".group", 0, GroupPlan::maxGroups - 1);
        for (const Event e : events) {
            // Spanning N rows takes an open cell in each (a bond between each two), joining the
            // left column to the right one in each column (a bond between each two).
            const int columns =
                (range.width > 0 ? range.width : run.n) - (range.model == Model::bond ? 1 : 0);
            const int least = e == Event::leftRight    ? columns
                              : e == Event::spanEither ? std::min(low, columns)
                              : e == Event::spanBoth   ? std::max(low, columns)
                                                       : low;
            group[e] = read.histogram(g, eventKey(e), at, group.trials, least, high, meaning(e));
        }
        next = group.first + static_cast<std::uint64_t>(group.trials);
        run.counts.appendGroup(std::move(group));
    }
    if (upTo ? run.counts.trials() > planned : run.counts.trials() != planned) {
        read.refuse(field, std::to_string(run.counts.trials()) + " trials",
                    (upTo ? "at most " : "") + std::to_string(planned));
    }
}

// A version 2 to 5 run: each trial's counts.
void readTrials(const FieldReader& read, const nlohmann::json& r, const std::string& where,
                const SavedRange& range, std::size_t i, bool upTo, int low, int high,
                const std::string& open, SizeTrials& run) {
    const int n = run.n;
    if (range.boundary == Boundary::open) {
        // Spanning N rows takes an open cell in each (a bond between each two).
        run.result.spans = read.counts(r, "counts", where, range.sizeTrials[i], upTo, low, high,
                                       open + " when the grid first spans");
        if (range.directions) {
            // Joining the left column to the right takes an open cell in each column (a bond
            // between each two).
            const int width =
                (range.width > 0 ? range.width : n) - (range.model == Model::bond ? 1 : 0);
            run.result.spansLR = read.counts(
                r, "counts_left_right", where, static_cast<std::int64_t>(run.result.spans.size()),
                false, width, high, open + " when the grid first spans left to right");
        }
    } else {
        // Wrapping takes a loop of at least N cells (or bonds).
        run.result.wrapH = read.counts(r, "wrap_h", where, range.sizeTrials[i], upTo, low, high,
                                       open + " at the first horizontal wrap");
        const auto trials = static_cast<std::int64_t>(run.result.wrapH.size());
        run.result.wrapV = read.counts(r, "wrap_v", where, trials, false, low, high,
                                       open + " at the first vertical wrap");
        const bool deep = range.lattice == LatticeKind::cubic;
        if (deep) {
            run.result.wrapZ = read.counts(r, "wrap_z", where, trials, false, low, high,
                                           open + " at the first wrap along z");
        }
        run.result.spans =
            read.counts(r, "counts", where, trials, false, low, high, open + " at the first wrap");
        for (std::size_t t = 0; t < run.result.spans.size(); ++t) {
            int first = std::min(run.result.wrapH[t], run.result.wrapV[t]);
            if (deep) {
                first = std::min(first, run.result.wrapZ[t]);
            }
            if (run.result.spans[t] != first) {
                read.refuse(where + ".counts[" + std::to_string(t) + "]",
                            std::to_string(run.result.spans[t]),
                            std::to_string(first) + ", the first of " +
                                (deep ? "wrap_h, wrap_v and wrap_z" : "wrap_h and wrap_v"));
            }
        }
    }
}

}  // namespace

SavedRange readSavedRun(const std::string& file) {
    const std::string name = shownArgument(file);
    std::error_code error;
    if (std::filesystem::is_directory(file, error)) {
        throw RunError("cannot read " + name + ": " + std::strerror(EISDIR));
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw RunError("cannot read " + name + ": " + std::strerror(errno));
    }
    SavedRange range;
    range.file = file;
    const FieldReader read(name);
    try {
        const nlohmann::json j = nlohmann::json::parse(in);
        if (!j.is_object() || j.value("format", "") != savedFormat) {
            throw RunError(name + " is not a file of saved trials (--save)");
        }
        if (j.at("version") == 1) {
            throw RunError(name +
                           " was made with the earlier opening order, which was not uniform; "
                           "run its trials again");
        }
        const nlohmann::json& version = j.at("version");
        const std::int64_t number =
            version.is_number_integer() ? version.get<std::int64_t>() : std::int64_t{0};
        if (number < savedVersion || number > latestVersion) {
            throw RunError(name + " is of version " + shownArgument(version.dump()) +
                           "; this program reads versions " + std::to_string(savedVersion) +
                           " to " + std::to_string(latestVersion));
        }
        const bool latest = number != savedVersion;
        range.version = static_cast<int>(number);
        const bool perSize = latest && j.contains("trials") && j.at("trials").is_array();
        const nlohmann::json& sizes = read.at(j, "sizes", "sizes", "a list of grid sides");
        if (!sizes.is_array() || sizes.empty() || sizes.size() > limits::maxSizes) {
            read.refuse("sizes", sizes,
                        "a list of 1 to " + std::to_string(limits::maxSizes) + " grid sides");
        }
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            range.sizes.push_back(read.whole<int>(sizes[i], "sizes[" + std::to_string(i) + "]", 1,
                                                  limits::side.high));
        }
        const nlohmann::json& boundary =
            read.at(j, "boundary", "boundary", "\"open\" or \"periodic\"");
        if (boundary != "open" && boundary != "periodic") {
            read.refuse("boundary", boundary, "\"open\" or \"periodic\"");
        }
        range.boundary = boundary == "open" ? Boundary::open : Boundary::periodic;
        if (number == 3 && !j.contains("lattice") && !j.contains("model")) {
            // An earlier build wrote version 3 before files named their lattice and model.
            throw RunError(name +
                           " was made by an earlier release of format 3, whose files do not "
                           "name their lattice and model: this program cannot tell what its "
                           "trials are, so run them again");
        }
        if (latest) {
            const std::string lattices = std::string("one of ") + limits::acceptedLattice;
            const nlohmann::json& lattice = read.at(j, "lattice", "lattice", lattices);
            const auto kind = lattice.is_string() ? limits::checkLattice(lattice.get<std::string>())
                                                  : std::nullopt;
            if (!kind) {
                read.refuse("lattice", lattice, lattices);
            }
            const std::string models = limits::acceptedModel;
            const nlohmann::json& model = read.at(j, "model", "model", models);
            const auto opens =
                model.is_string() ? limits::checkModel(model.get<std::string>()) : std::nullopt;
            if (!opens) {
                read.refuse("model", model, models);
            }
            range.lattice = *kind;
            range.model = *opens;
        }
        if (number >= rectangleVersion) {
            const nlohmann::json& directions =
                read.at(j, "directions", "directions", "true or false");
            if (!directions.is_boolean()) {
                read.refuse("directions", directions, "true or false");
            }
            range.directions = directions.get<bool>();
            if (j.contains("width")) {
                range.width = read.wholeAt<int>(j, "width", 1, limits::side.high);
            } else if (number == rectangleVersion && !range.directions) {
                read.refuse("directions", directions, "true in a file without a width");
            }
        }
        if (range.directions || range.width > 0) {
            // Square sites or bonds, or triangular sites, on open boundaries, one size: the
            // height, with a width if shaped.
            if (!onRectangleLattice(range.lattice, range.model) ||
                range.boundary != Boundary::open) {
                read.refuse("lattice", std::string("'") + limits::latticeName(range.lattice) + "'",
                            "square sites or bonds, or triangular sites, on open boundaries with "
                            "a width or directions");
            }
            if (range.width > 0 &&
                (range.sizes.size() != 1 ||
                 !limits::shapeHoldsOn(range.lattice, range.model, range.width, range.sizes[0]))) {
                read.refuse(
                    "width", std::to_string(range.width),
                    "the width of one size within " + std::string(limits::acceptedShapeSides));
            }
        }
        range.seed = read.wholeAt<std::uint64_t>(j, "seed", 0, UINT64_MAX);
        range.first = read.wholeAt<std::uint64_t>(
            j, "first_trial", 0, UINT64_MAX - static_cast<std::uint64_t>(limits::trials.high));
        if (perSize) {
            const std::string expected =
                "a list of " + std::to_string(range.sizes.size()) + " counts of trials, one a size";
            const nlohmann::json& trials = read.at(j, "trials", "trials", expected);
            if (!trials.is_array() || trials.size() != range.sizes.size()) {
                read.refuse("trials", trials, expected);
            }
            for (std::size_t i = 0; i < trials.size(); ++i) {
                range.sizeTrials.push_back(read.whole<std::int64_t>(
                    trials[i], "trials[" + std::to_string(i) + "]", 1, limits::trials.high));
            }
        } else {
            range.sizeTrials.assign(range.sizes.size(), read.wholeAt<std::int64_t>(
                                                            j, "trials", 1, limits::trials.high));
        }
        range.trials = *std::max_element(range.sizeTrials.begin(), range.sizeTrials.end());
        // Files written before checkpoints were complete and kept no command line.
        const nlohmann::json complete = j.value("complete", nlohmann::json(true));
        if (!complete.is_boolean()) {
            read.refuse("complete", complete, "true or false");
        }
        range.complete = complete.get<bool>();
        range.args = j.value("args", std::vector<std::string>{});
        range.shuffled = number >= latestVersion && j.value("shuffled_order", false);
        // Who made it, kept for a merge to say; a merged file's own parts stand for it.
        if (j.contains("parts_made_by") && j.at("parts_made_by").is_array()) {
            for (const nlohmann::json& part : j.at("parts_made_by")) {
                range.madeBy.push_back(part.dump());
            }
        } else if (j.contains("made_by") && j.at("made_by").is_object()) {
            range.madeBy.push_back(j.at("made_by").dump());
        }
        range.groups =
            number >= latestVersion
                ? read.wholeAt<int>(j, "groups", 1, static_cast<int>(GroupPlan::maxGroups))
                : defaultJackknifeGroups;
        if (number >= latestVersion && j.contains("part")) {
            const nlohmann::json& part = j.at("part");
            if (!part.is_array() || part.size() != 2) {
                read.refuse("part", part, "[K, M], part K of M");
            }
            range.parts = read.whole<int>(part[1], "part[1]", 1, limits::parts.high);
            range.part = read.whole<int>(part[0], "part[0]", 1, range.parts);
            range.planTrials =
                read.wholeAt<std::int64_t>(j, "plan_trials", range.parts, limits::trials.high);
            range.planFirst = read.wholeAt<std::uint64_t>(
                j, "plan_first_trial", 0,
                UINT64_MAX - static_cast<std::uint64_t>(limits::trials.high));
            const std::int64_t from = (range.part - 1) * range.planTrials / range.parts;
            const std::int64_t to = range.part * range.planTrials / range.parts;
            if (range.first != range.planFirst + static_cast<std::uint64_t>(from) ||
                std::any_of(range.sizeTrials.begin(), range.sizeTrials.end(),
                            [&](std::int64_t t) { return t != to - from; })) {
                read.refuse("part", part,
                            "the part of plan_trials whose trials first_trial and trials are");
            }
        }
        const nlohmann::json& runs = read.at(j, "runs", "runs", "a list, one a size");
        const std::string expectedRuns = (range.complete ? "" : "at most ") +
                                         std::to_string(range.sizes.size()) + ", one a size";
        if (!runs.is_array()) {
            read.refuse("runs", runs, expectedRuns);
        }
        if (range.complete ? runs.size() != range.sizes.size() : runs.size() > range.sizes.size()) {
            read.refuse("runs", std::to_string(runs.size()) + " sizes", expectedRuns);
        }
        for (std::size_t i = 0; i < runs.size(); ++i) {
            const std::string where = "runs[" + std::to_string(i) + "]";
            const nlohmann::json& r = runs[i];
            if (!r.is_object()) {
                read.refuse(where, r, "an object");
            }
            SizeTrials run;
            run.n = read.whole<int>(read.at(r, "n", where + ".n", "a grid side"), where + ".n",
                                    range.sizes[i], range.sizes[i]);
            run.threads = read.whole<int>(read.at(r, "threads", where + ".threads", "a count"),
                                          where + ".threads", 0, limits::threads.high);
            const nlohmann::json& seconds =
                read.at(r, "seconds", where + ".seconds", "a number of seconds");
            if (!seconds.is_number() || !(seconds.get<double>() >= 0) ||
                seconds.get<double>() > limits::maxBudgetSeconds) {
                read.refuse(where + ".seconds", seconds, "a number of seconds, 0 or more");
            }
            run.seconds = seconds.get<double>();
            // All the trials, but in a checkpoint's last size those finished.
            const bool upTo = !range.complete && i + 1 == runs.size();
            const int n = run.n;
            if (const auto refused =
                    limits::latticeSideRefusal(range.lattice, range.model, range.boundary, n)) {
                read.refuse(where + ".n", std::to_string(n), "a side the lattice takes");
            }
            const bool squareSites =
                range.lattice == LatticeKind::square && range.model == Model::site;
            const limits::Whole<std::int64_t> count =
                range.width == 0 ? limits::trialCount(n, range.lattice, range.model, range.boundary)
                : squareSites    ? limits::Whole<std::int64_t>{n, std::int64_t{range.width} * n}
                                 : limits::Whole<std::int64_t>{
                                       range.model == Model::bond ? n - 1 : n,
                                    rectangleElements(range.lattice, range.model, range.width, n)};
            const auto low = static_cast<int>(count.low);
            const auto high = static_cast<int>(count.high);
            const std::string open = range.model == Model::bond ? "open bonds" : "open cells";
            run.counts = TrialCounts(
                range.part > 0 ? GroupPlan::of(range.planFirst, range.planTrials, range.groups)
                               : GroupPlan::of(range.first, range.sizeTrials[i], range.groups));
            if (number >= latestVersion) {
                readGroups(read, r, where, range, i, upTo, low, high, open, run);
            } else {
                readTrials(read, r, where, range, i, upTo, low, high, open, run);
                run.counts.add(run.result, range.first);
                run.result = StudyResult{};
            }
            range.runs.push_back(std::move(run));
        }
    } catch (const nlohmann::json::exception&) {
        throw RunError(name + " is damaged: not the JSON --save writes");
    }
    return range;
}

}  // namespace stats
