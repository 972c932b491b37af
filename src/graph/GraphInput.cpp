#include "graph/GraphInput.h"

#include "base/Shown.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

constexpr std::uint64_t maxId = std::numeric_limits<std::uint32_t>::max() - 1;
constexpr char magic[8] = {'P', 'E', 'R', 'C', 'G', 'R', 'P', 'H'};
constexpr std::uint32_t binaryVersion = 1;

std::string at(std::uint64_t line) {
    return "line " + std::to_string(line) + ": ";
}

bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == ',';
}

// The edges of a list as they are read, ids kept as numbers until a name turns them all to
// names.
class EdgeListParser {
public:
    explicit EdgeListParser(IdBase counting) : base(counting) {}

    void line(std::string_view text) {
        ++lineNumber;
        std::size_t i = 0;
        const auto skip = [&] {
            while (i < text.size() && blank(text[i])) {
                ++i;
            }
        };
        const auto token = [&] {
            const std::size_t start = i;
            while (i < text.size() && !blank(text[i])) {
                ++i;
            }
            return text.substr(start, i - start);
        };
        skip();
        if (i == text.size() || text[i] == '#' || text[i] == '%') {
            return;
        }
        const std::string_view u = token();
        skip();
        if (i == text.size() || text[i] == '#' || text[i] == '%') {
            throw GraphInputError(at(lineNumber) + "expected two node ids (u v), found one: " +
                                  shownArgument(std::string(u)));
        }
        const std::string_view v = token();
        add(u);
        add(v);
    }

    Graph finish(const EdgePolicy& policy, GraphSource* source) {
        if (ends.empty()) {
            throw GraphInputError("the graph is empty: no edge in " + std::to_string(lineNumber) +
                                  " lines");
        }
        std::uint32_t nodes = 0;
        if (names) {
            nodes = static_cast<std::uint32_t>(named.size());
        } else {
            std::uint64_t first = base == IdBase::one ? 1 : 0;
            if (base == IdBase::automatic) {
                first = smallest == 0 ? 0 : 1;
            }
            if (smallest < first) {
                throw GraphInputError(
                    "node id 0 in a 1-based list: give --base 0, or number "
                    "the nodes from 1");
            }
            if (first == 0 && largest > maxId) {
                throw GraphInputError("node id " + std::to_string(largest) +
                                      " is past 4294967294: a graph has at most 2^32 - 1 nodes");
            }
            if (first == 1) {
                for (std::uint32_t& id : ends) {
                    --id;
                }
            }
            nodes = static_cast<std::uint32_t>(largest - first + 1);
        }
        if (source != nullptr) {
            source->format = names ? "edge list of names" : "edge list";
            source->lines = lineNumber;
        }
        std::vector<std::uint32_t> a(ends.size() / 2);
        std::vector<std::uint32_t> b(ends.size() / 2);
        for (std::size_t e = 0; e < a.size(); ++e) {
            a[e] = ends[2 * e];
            b[e] = ends[2 * e + 1];
        }
        std::vector<std::uint32_t>().swap(ends);
        return graphOf(nodes, std::move(a), std::move(b), policy);
    }

private:
    IdBase base;
    std::uint64_t lineNumber = 0;
    bool names = false;
    std::vector<std::uint32_t> ends;  // u, v of each edge in turn
    std::uint64_t smallest = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t largest = 0;
    std::unordered_map<std::string, std::uint32_t> named;

    void add(std::string_view id) {
        if (!names) {
            std::uint64_t value = 0;
            bool digits = true;
            for (const char c : id) {
                if (c < '0' || c > '9') {
                    digits = false;
                    break;
                }
                value = value * 10 + static_cast<std::uint64_t>(c - '0');
                if (value > maxId + 1) {
                    break;
                }
            }
            if (digits) {
                if (value > maxId + 1) {
                    throw GraphInputError(at(lineNumber) + "node id " +
                                          shownArgument(std::string(id)) +
                                          " is past 4294967294: a graph has at most 2^32 - 1 "
                                          "nodes (names are numbered, numbers kept as written)");
                }
                smallest = std::min(smallest, value);
                largest = std::max(largest, value);
                ends.push_back(static_cast<std::uint32_t>(value));
                return;
            }
            if (id.size() > 1 && id[0] == '-' && std::all_of(id.begin() + 1, id.end(), [](char c) {
                    return c >= '0' && c <= '9';
                })) {
                throw GraphInputError(at(lineNumber) + "node id " + shownArgument(std::string(id)) +
                                      " is negative: ids are whole numbers from 0, or names");
            }
            if (base != IdBase::automatic) {
                throw GraphInputError(at(lineNumber) + "node id " + shownArgument(std::string(id)) +
                                      " is not a whole number, as --base asks");
            }
            becomeNames();
        }
        const auto [where, made] =
            named.try_emplace(canonical(id), static_cast<std::uint32_t>(named.size()));
        if (made && named.size() > maxId + 1) {
            throw GraphInputError(at(lineNumber) + "more than 2^32 - 1 names");
        }
        ends.push_back(where->second);
    }

    // A name as the map keys it: a whole number without its leading zeros, as it was while
    // the ids were numbers ("007" and "7" are one node either way), anything else as written.
    static std::string canonical(std::string_view id) {
        const bool digits = !id.empty() && std::all_of(id.begin(), id.end(),
                                                       [](char c) { return c >= '0' && c <= '9'; });
        if (!digits) {
            return std::string(id);
        }
        const std::size_t first = std::min(id.find_first_not_of('0'), id.size() - 1);
        return std::string(id.substr(first));
    }

    // The numbers read so far become names, numbered in the order first seen.
    void becomeNames() {
        names = true;
        for (std::uint32_t& id : ends) {
            const auto [where, made] =
                named.try_emplace(std::to_string(id), static_cast<std::uint32_t>(named.size()));
            id = where->second;
        }
    }
};

// Matrix Market's coordinate format: the banner, comments, "rows cols entries", then an entry
// a line, 1-based.
class MatrixMarketParser {
public:
    void line(std::string_view text) {
        ++lineNumber;
        if (lineNumber == 1) {
            std::string banner(text);
            std::transform(banner.begin(), banner.end(), banner.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            if (banner.find("coordinate") == std::string::npos) {
                throw GraphInputError(at(1) +
                                      "a Matrix Market graph must be in coordinate form, not "
                                      "dense (array)");
            }
            return;
        }
        std::string_view rest = text;
        while (!rest.empty() && blank(rest.front())) {
            rest.remove_prefix(1);
        }
        if (rest.empty() || rest.front() == '%') {
            return;
        }
        std::istringstream fields{std::string(rest)};
        if (!sized) {
            std::int64_t rows = 0;
            std::int64_t cols = 0;
            std::int64_t listed = 0;
            std::string more;
            if (!(fields >> rows >> cols >> listed) || (fields >> more) || rows < 0 || cols < 0 ||
                listed < 0) {
                throw GraphInputError(at(lineNumber) +
                                      "expected the size line: rows cols entries, three whole "
                                      "numbers");
            }
            entries = static_cast<std::uint64_t>(listed);
            if (rows != cols) {
                throw GraphInputError(at(lineNumber) + "a graph's matrix is square, not " +
                                      std::to_string(rows) + " x " + std::to_string(cols));
            }
            if (rows == 0 || static_cast<std::uint64_t>(rows) > maxId + 1) {
                throw GraphInputError(at(lineNumber) + "a graph has 1 to 2^32 - 1 nodes, not " +
                                      std::to_string(rows));
            }
            nodes = static_cast<std::uint32_t>(rows);
            sized = true;
            // Not what a damaged size line claims: a count must not reserve gigabytes.
            a.reserve(std::min<std::uint64_t>(entries, std::uint64_t{1} << 20));
            b.reserve(std::min<std::uint64_t>(entries, std::uint64_t{1} << 20));
            return;
        }
        std::int64_t i = 0;
        std::int64_t j = 0;
        if (!(fields >> i >> j) ||
            (fields.peek() != std::char_traits<char>::eof() && std::isspace(fields.peek()) == 0)) {
            throw GraphInputError(at(lineNumber) + "expected an entry: row column [value]");
        }
        if (i < 1 || i > std::int64_t{nodes} || j < 1 || j > std::int64_t{nodes}) {
            throw GraphInputError(at(lineNumber) + "an entry's row and column are 1 to " +
                                  std::to_string(nodes) + ", not " + std::to_string(i) + " " +
                                  std::to_string(j));
        }
        if (a.size() == entries) {
            throw GraphInputError(at(lineNumber) + "more entries than the " +
                                  std::to_string(entries) + " the size line says");
        }
        a.push_back(static_cast<std::uint32_t>(i - 1));
        b.push_back(static_cast<std::uint32_t>(j - 1));
    }

    Graph finish(const EdgePolicy& policy, GraphSource* source) {
        if (!sized) {
            throw GraphInputError("the Matrix Market file has no size line");
        }
        if (a.size() != entries) {
            throw GraphInputError("the size line says " + std::to_string(entries) +
                                  " entries, but the file holds " + std::to_string(a.size()));
        }
        if (a.empty()) {
            throw GraphInputError("the graph is empty: no entry");
        }
        if (source != nullptr) {
            source->format = "Matrix Market";
            source->lines = lineNumber;
        }
        return graphOf(nodes, std::move(a), std::move(b), policy);
    }

private:
    std::uint64_t lineNumber = 0;
    bool sized = false;
    std::uint32_t nodes = 0;
    std::uint64_t entries = 0;
    std::vector<std::uint32_t> a;
    std::vector<std::uint32_t> b;
};

// Feeds `chunk` to parser.line() a line at a time; what follows the last line end is kept in
// `carry` for the next chunk.
template <typename Parser>
void feed(Parser& parser, std::string_view chunk, std::string& carry, char separator) {
    std::size_t start = 0;
    while (true) {
        const std::size_t end = chunk.find(separator, start);
        if (end == std::string_view::npos) {
            carry.append(chunk.substr(start));
            return;
        }
        if (carry.empty()) {
            parser.line(chunk.substr(start, end - start));
        } else {
            carry.append(chunk.substr(start, end - start));
            parser.line(carry);
            carry.clear();
        }
        start = end + 1;
    }
}

// A byte-order mark is dropped; a file of lines ended by a lone carriage return (the old Mac
// form) is read by those.
char separatorOf(std::string& chunk) {
    if (chunk.rfind("\xef\xbb\xbf", 0) == 0) {
        chunk.erase(0, 3);
    }
    const bool lone =
        chunk.find('\n') == std::string::npos && chunk.find('\r') != std::string::npos;
    return lone ? '\r' : '\n';
}

template <typename Read>
Graph parseText(bool matrixMarket, Read&& read, const GraphReading& reading, GraphSource* source) {
    std::string carry;
    std::string chunk;
    char separator = 0;
    const auto next = [&] {
        if (!read(chunk)) {
            return false;
        }
        if (separator == 0) {
            separator = separatorOf(chunk);
        }
        return true;
    };
    if (matrixMarket) {
        MatrixMarketParser parser;
        while (next()) {
            feed(parser, chunk, carry, separator);
        }
        if (!carry.empty()) {
            parser.line(carry);
        }
        return parser.finish(reading.policy, source);
    }
    EdgeListParser parser(reading.base);
    while (next()) {
        feed(parser, chunk, carry, separator);
    }
    if (!carry.empty()) {
        parser.line(carry);
    }
    return parser.finish(reading.policy, source);
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

template <typename T>
T readWord(std::string_view& bytes) {
    T value{};
    std::memcpy(&value, bytes.data(), sizeof(T));
    bytes.remove_prefix(sizeof(T));
    return value;
}

Graph binaryOf(std::string_view bytes, const GraphReading& reading, GraphSource* source) {
    const std::size_t header = sizeof(magic) + 4 + 4 + 8;
    if (bytes.size() < header) {
        throw GraphInputError("the binary graph is cut short");
    }
    bytes.remove_prefix(sizeof(magic));
    const auto version = readWord<std::uint32_t>(bytes);
    if (version != binaryVersion) {
        throw GraphInputError("a binary graph of version " + std::to_string(version) +
                              ", where this release reads version 1");
    }
    const auto nodes = readWord<std::uint32_t>(bytes);
    const auto edges = readWord<std::uint64_t>(bytes);
    if (bytes.size() / 8 != edges || bytes.size() % 8 != 0) {
        throw GraphInputError("the binary graph's size does not match its " +
                              std::to_string(edges) + " edges: it is damaged or cut short");
    }
    std::vector<std::uint32_t> a(edges);
    std::vector<std::uint32_t> b(edges);
    if (edges > 0) {
        std::memcpy(a.data(), bytes.data(), edges * 4);
        std::memcpy(b.data(), bytes.data() + edges * 4, edges * 4);
    }
    for (std::uint64_t e = 0; e < edges; ++e) {
        if (a[e] >= nodes || b[e] >= nodes) {
            throw GraphInputError("the binary graph's edge " + std::to_string(e) +
                                  " joins a node past its " + std::to_string(nodes));
        }
    }
    if (nodes == 0) {
        throw GraphInputError("the graph is empty: no node");
    }
    if (source != nullptr) {
        source->format = "binary";
    }
    return graphOf(nodes, std::move(a), std::move(b), reading.policy);
}

}  // namespace

Graph readGraphText(const std::string& text, const GraphReading& reading, GraphSource* source) {
    if (startsWith(text, std::string_view(magic, sizeof(magic)))) {
        return binaryOf(text, reading, source);
    }
    bool done = false;
    return parseText(
        startsWith(text, "%%MatrixMarket"),
        [&](std::string& chunk) {
            if (done) {
                return false;
            }
            chunk = text;
            done = true;
            return true;
        },
        reading, source);
}

Graph readGraph(const std::string& path, const GraphReading& reading, GraphSource* source) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw GraphInputError("cannot read " + shownArgument(path) + ": " + std::strerror(errno));
    }
    char start[sizeof(magic)] = {};
    in.read(start, sizeof(magic));
    const std::string_view opening(start, static_cast<std::size_t>(in.gcount()));
    in.clear();
    in.seekg(0);
    if (opening == std::string_view(magic, sizeof(magic))) {
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        return binaryOf(bytes, reading, source);
    }
    // Large reads, the lines cut where they fall and rejoined by feed().
    constexpr std::size_t chunkBytes = std::size_t{16} << 20;
    auto buffer = std::make_unique<char[]>(chunkBytes);
    const auto read = [&](std::string& chunk) {
        in.read(buffer.get(), static_cast<std::streamsize>(chunkBytes));
        const auto got = static_cast<std::size_t>(in.gcount());
        if (got == 0) {
            if (in.bad()) {
                throw GraphInputError("cannot read " + shownArgument(path));
            }
            return false;
        }
        chunk.assign(buffer.get(), got);
        return true;
    };
    return parseText(startsWith(opening, "%%Matrix"), read, reading, source);
}

std::string binaryGraph(const Graph& graph) {
    if (graph.hasAdjacency()) {
        throw std::invalid_argument("binaryGraph: the graph holds rows, not its list of edges");
    }
    std::string out(magic, sizeof(magic));
    const auto put = [&](const void* data, std::size_t size) {
        if (size > 0) {
            out.append(static_cast<const char*>(data), size);
        }
    };
    const std::uint64_t edges = graph.edges();
    put(&binaryVersion, 4);
    put(&graph.nodes, 4);
    put(&edges, 8);
    // The first ends, then the second ends, as the format has them.
    std::vector<std::uint32_t> side(edges);
    for (const int which : {0, 1}) {
        for (std::uint64_t e = 0; e < edges; ++e) {
            side[e] = graph.ends[2 * e + static_cast<std::uint64_t>(which)];
        }
        put(side.data(), edges * 4);
    }
    return out;
}
