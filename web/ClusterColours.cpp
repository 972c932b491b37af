#include "ClusterColours.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::uint64_t emptySlot = ~std::uint64_t{0};
constexpr std::uint8_t notYet = 255;
constexpr std::uint8_t noPaletteColour = ClusterColours::palette;
constexpr std::uint32_t allColours = (1U << ClusterColours::palette) - 1;
struct Offset {
    int rows, cols;
};
// The cells after a cell within two rows and two columns (side by side is one cluster): each
// pair of cells once.
constexpr std::array<Offset, 10> ahead{
    {{0, 2}, {1, -2}, {1, -1}, {1, 1}, {1, 2}, {2, -2}, {2, -1}, {2, 0}, {2, 1}, {2, 2}}};

// Sizes up to this are sorted by counting; the few larger clusters by comparison.
constexpr std::uint32_t countedSizes = 64;

std::uint64_t mix(std::uint64_t key) {
    key ^= key >> 33;
    key *= 0xff51afd7ed558ccdULL;
    key ^= key >> 33;
    return key;
}

}  // namespace

ClusterColours::ClusterColours(int n, Bytes bytes)
    : n(n), bytes(bytes), labels(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), none) {}

void ClusterColours::begin() {
    std::fill(labels.begin(), labels.end(), none);
    roots.clear();
    sizes.clear();
    kinds.clear();
    phase = Phase::table;
    cursor = 0;
    conflictCount = 0;
    table.clear();
    pairs = 0;
    largestId = none;
}

std::uint32_t ClusterColours::addCluster(std::uint32_t root, std::uint32_t size, bool spans) {
    const auto id = static_cast<std::uint32_t>(roots.size());
    roots.push_back(root);
    sizes.push_back(size);
    kinds.push_back(spans ? spanning : plain);
    if (!spans && (largestId == none || size > sizes[largestId])) {
        if (largestId != none) {
            kinds[largestId] = plain;
        }
        largestId = id;
        kinds[id] = largest;
    }
    return id;
}

void ClusterColours::addPair(std::uint32_t a, std::uint32_t b) {
    if (a > b) {
        std::swap(a, b);
    }
    const std::uint64_t key = (std::uint64_t{a} << 32) | b;
    const std::size_t mask = table.size() - 1;
    for (std::size_t slot = mix(key) & mask;; slot = (slot + 1) & mask) {
        if (table[slot] == key) {
            return;
        }
        if (table[slot] == emptySlot) {
            table[slot] = key;
            if (++pairs * 2 > table.size()) {
                growTable();
            }
            return;
        }
    }
}

void ClusterColours::growTable() {
    std::vector<std::uint64_t> old(table.size() * 2, emptySlot);
    old.swap(table);
    const std::size_t mask = table.size() - 1;
    for (const std::uint64_t key : old) {
        if (key != emptySlot) {
            std::size_t slot = mix(key) & mask;
            while (table[slot] != emptySlot) {
                slot = (slot + 1) & mask;
            }
            table[slot] = key;
        }
    }
}

void ClusterColours::countNeighbours() {
    const std::size_t count = roots.size();
    firstNeighbour.assign(count + 1, 0);
    for (const std::uint64_t key : table) {
        if (key != emptySlot) {
            ++firstNeighbour[(key >> 32) + 1];
            ++firstNeighbour[(key & 0xffffffffU) + 1];
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        firstNeighbour[i + 1] += firstNeighbour[i];
    }
}

void ClusterColours::listNeighbours() {
    neighbours.resize(firstNeighbour.back());
    std::vector<std::uint32_t> next(firstNeighbour.begin(), firstNeighbour.end() - 1);
    for (const std::uint64_t key : table) {
        if (key != emptySlot) {
            const auto a = static_cast<std::uint32_t>(key >> 32);
            const auto b = static_cast<std::uint32_t>(key & 0xffffffffU);
            neighbours[next[a]++] = b;
            neighbours[next[b]++] = a;
        }
    }
    table = {};
}

// Larger clusters first, equal sizes in the order of their first cells.
void ClusterColours::sortBySize() {
    const auto count = static_cast<std::uint32_t>(roots.size());
    order.clear();
    order.reserve(count);
    std::vector<std::uint32_t> large;
    std::array<std::uint32_t, countedSizes + 2> start{};
    for (std::uint32_t id = 0; id < count; ++id) {
        if (sizes[id] > countedSizes) {
            large.push_back(id);
        } else {
            ++start[countedSizes - sizes[id] + 1];
        }
    }
    std::stable_sort(large.begin(), large.end(),
                     [this](std::uint32_t a, std::uint32_t b) { return sizes[a] > sizes[b]; });
    order = large;
    order.resize(count);
    for (std::size_t k = 1; k < start.size(); ++k) {
        start[k] += start[k - 1];
    }
    const auto offset = static_cast<std::uint32_t>(large.size());
    for (std::uint32_t id = 0; id < count; ++id) {
        if (sizes[id] <= countedSizes) {
            order[offset + start[countedSizes - sizes[id]]++] = id;
        }
    }
}

std::uint32_t ClusterColours::usedAround(std::uint32_t id, std::uint32_t except) const {
    std::uint32_t used = 0;
    for (std::uint32_t k = firstNeighbour[id]; k < firstNeighbour[id + 1]; ++k) {
        const std::uint32_t other = neighbours[k];
        if (other != except && colour[other] < palette) {
            used |= 1U << colour[other];
        }
    }
    return used;
}

void ClusterColours::colourOne(std::uint32_t id) {
    if (kinds[id] != plain) {
        colour[id] = noPaletteColour;
        return;
    }
    // The colour a cluster asks for comes from its root, which it keeps as it absorbs smaller
    // clusters; from nothing else, so that the same openings give the same picture (an address
    // opens it again alike).
    const std::uint8_t wanted = static_cast<std::uint8_t>(((roots[id] * 2654435761U) >> 16) %
                                                          static_cast<unsigned>(palette));
    const std::uint32_t used = usedAround(id, none);
    if ((used & (1U << wanted)) == 0) {
        colour[id] = wanted;
        return;
    }
    if (used != allColours) {
        for (int step = 1; step < palette; ++step) {
            const int k = (wanted + step) % palette;
            if ((used & (1U << k)) == 0) {
                colour[id] = static_cast<std::uint8_t>(k);
                return;
            }
        }
    }
    // Every colour is taken around it: a neighbour that alone has its colour here and can take
    // another one gives its colour up.
    std::array<int, palette> holders{};
    for (std::uint32_t k = firstNeighbour[id]; k < firstNeighbour[id + 1]; ++k) {
        const std::uint8_t c = colour[neighbours[k]];
        if (c < palette) {
            ++holders[c];
        }
    }
    for (std::uint32_t k = firstNeighbour[id]; k < firstNeighbour[id + 1]; ++k) {
        const std::uint32_t other = neighbours[k];
        const std::uint8_t c = colour[other];
        if (c >= palette || holders[c] != 1) {
            continue;
        }
        const std::uint32_t free = allColours & ~usedAround(other, id) & ~(1U << c);
        if (free != 0) {
            colour[other] = static_cast<std::uint8_t>(__builtin_ctz(free));
            colour[id] = c;
            return;
        }
    }
    ++conflictCount;
    colour[id] = wanted;
}

bool ClusterColours::work(double deadlineMs, double (*nowMs)()) {
    const auto cells = static_cast<std::uint32_t>(labels.size());
    const auto side = static_cast<std::uint32_t>(n);
    while (phase != Phase::idle) {
        switch (phase) {
        case Phase::table: {
            // Room for about four neighbours a cluster at half load before it grows.
            std::size_t slots = 1024;
            while (slots < 8 * roots.size()) {
                slots *= 2;
            }
            table.assign(slots, emptySlot);
            phase = Phase::neighbours;
            break;
        }
        case Phase::neighbours: {
            // The cells after this one within two rows and two columns: each pair once.
            const auto end =
                static_cast<std::uint32_t>(std::min<std::size_t>(cursor + 4096, cells));
            for (auto cell = static_cast<std::uint32_t>(cursor); cell < end; ++cell) {
                const std::uint32_t a = labels[cell];
                if (a == none) {
                    continue;
                }
                const auto row = static_cast<int>(cell / side);
                const auto col = static_cast<int>(cell % side);
                std::uint32_t last = none;
                for (const auto& [dr, dc] : ahead) {
                    const int r = row + dr;
                    const int c = col + dc;
                    if (r >= n || c < 0 || c >= n) {
                        continue;
                    }
                    const std::uint32_t b = labels[static_cast<std::uint32_t>(r) * side +
                                                   static_cast<std::uint32_t>(c)];
                    if (b != none && b != a && b != last) {
                        addPair(a, b);
                        last = b;
                    }
                }
            }
            cursor = end;
            if (cursor == cells) {
                phase = Phase::count;
            }
            break;
        }
        case Phase::count:
            countNeighbours();
            phase = Phase::list;
            break;
        case Phase::list:
            listNeighbours();
            phase = Phase::order;
            break;
        case Phase::order:
            sortBySize();
            colour.assign(roots.size(), notYet);
            cursor = 0;
            phase = Phase::colours;
            break;
        case Phase::colours: {
            const std::size_t end = std::min(cursor + 2048, order.size());
            for (; cursor < end; ++cursor) {
                colourOne(order[cursor]);
            }
            if (cursor == order.size()) {
                making.resize(cells);
                cursor = 0;
                phase = Phase::bytes;
            }
            break;
        }
        case Phase::bytes: {
            const std::size_t end = std::min<std::size_t>(cursor + 16384, cells);
            for (; cursor < end; ++cursor) {
                const std::uint32_t id = labels[cursor];
                making[cursor] = id == none              ? bytes.closed
                                 : kinds[id] == spanning ? bytes.spanning
                                 : kinds[id] == largest
                                     ? bytes.largest
                                     : static_cast<std::uint8_t>(bytes.firstColour + colour[id]);
            }
            if (cursor == cells) {
                shown.swap(making);
                lastConflicts = conflictCount;
                phase = Phase::idle;
                return true;
            }
            break;
        }
        case Phase::idle:
            break;
        }
        if (nowMs() >= deadlineMs) {
            return false;
        }
    }
    return true;
}
