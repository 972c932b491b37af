#include "analysis/Counts.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

CountHistogram::CountHistogram(std::vector<int> counts) {
    std::sort(counts.begin(), counts.end());
    for (const int c : counts) {
        if (!entries_.empty() && entries_.back().first == c) {
            ++entries_.back().second;
        } else {
            entries_.emplace_back(c, 1);
        }
    }
    trials_ = static_cast<std::int64_t>(counts.size());
}

std::optional<CountHistogram> CountHistogram::fromEntries(std::vector<Entry> entries) {
    CountHistogram h;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].second <= 0 || (i > 0 && entries[i].first <= entries[i - 1].first)) {
            return std::nullopt;
        }
        h.trials_ += entries[i].second;
    }
    h.entries_ = std::move(entries);
    return h;
}

void CountHistogram::add(const CountHistogram& other) {
    if (other.empty()) {
        return;
    }
    std::vector<Entry> merged;
    merged.reserve(entries_.size() + other.entries_.size());
    auto a = entries_.begin();
    auto b = other.entries_.begin();
    while (a != entries_.end() || b != other.entries_.end()) {
        if (b == other.entries_.end() || (a != entries_.end() && a->first < b->first)) {
            merged.push_back(*a++);
        } else if (a == entries_.end() || b->first < a->first) {
            merged.push_back(*b++);
        } else {
            const std::int64_t sum = std::int64_t{a->second} + b->second;
            if (sum > std::numeric_limits<std::int32_t>::max()) {
                throw std::overflow_error("CountHistogram::add: over 2^31 - 1 trials at a count");
            }
            merged.emplace_back(a->first, static_cast<std::int32_t>(sum));
            ++a;
            ++b;
        }
    }
    entries_ = std::move(merged);
    trials_ += other.trials_;
}

CountHistogram CountHistogram::without(const CountHistogram& part) const {
    CountHistogram rest;
    rest.entries_.reserve(entries_.size());
    auto b = part.entries_.begin();
    for (const Entry& e : entries_) {
        std::int64_t left = e.second;
        if (b != part.entries_.end() && b->first == e.first) {
            left -= b->second;
            ++b;
        }
        if (left < 0 || (b != part.entries_.end() && b->first < e.first)) {
            throw std::invalid_argument("CountHistogram::without: not a part of this histogram");
        }
        if (left > 0) {
            rest.entries_.emplace_back(e.first, static_cast<std::int32_t>(left));
        }
    }
    if (b != part.entries_.end()) {
        throw std::invalid_argument("CountHistogram::without: not a part of this histogram");
    }
    rest.trials_ = trials_ - part.trials_;
    return rest;
}

const char* eventKey(Event event) {
    switch (event) {
    case Event::spans:
        return "spans";
    case Event::leftRight:
        return "left_right";
    case Event::spanEither:
        return "either_way";
    case Event::spanBoth:
        return "both_ways";
    case Event::wrapH:
        return "wrap_h";
    case Event::wrapV:
        return "wrap_v";
    case Event::wrapZ:
        return "wrap_z";
    case Event::wrapAll:
        return "wrap_all";
    }
    return "";
}

std::vector<Event> studyEvents(const StudyResult& study) {
    std::vector<Event> events = {Event::spans};
    if (!study.spansLR.empty()) {
        events.insert(events.end(), {Event::leftRight, Event::spanEither, Event::spanBoth});
    }
    if (!study.wrapH.empty()) {
        events.insert(events.end(), {Event::wrapH, Event::wrapV});
        if (!study.wrapZ.empty()) {
            events.push_back(Event::wrapZ);
        }
        events.push_back(Event::wrapAll);
    }
    return events;
}

GroupPlan GroupPlan::of(std::uint64_t first, std::int64_t total, std::int64_t groups) {
    // Bounded so that groupOf's products fit.
    if (total < 1 || groups < 1 || groups > maxGroups || total > INT64_MAX / maxGroups - 1) {
        throw std::invalid_argument("GroupPlan: total must be 1 to 10^14 and groups 1 to 10^4");
    }
    return {first, total, std::min(total, groups)};
}

std::int64_t GroupPlan::groupOf(std::uint64_t trial) const {
    // Trial i is in group j where floor(j T / g) <= i < floor((j + 1) T / g); past the plan
    // (a file's trials beyond it), the last group.
    const auto i = static_cast<std::int64_t>(
        std::min<std::uint64_t>(trial - first, static_cast<std::uint64_t>(total)));
    return std::min(((i + 1) * groups - 1) / total, groups - 1);
}

std::uint64_t GroupPlan::groupStart(std::int64_t group) const {
    return first + static_cast<std::uint64_t>(group * total / groups);
}

TrialCounts TrialCounts::of(const StudyResult& study, std::uint64_t first, std::int64_t groups) {
    const auto trials = static_cast<std::int64_t>(study.spans.size());
    TrialCounts counts(GroupPlan::of(first, std::max<std::int64_t>(trials, 1), groups));
    counts.add(study, first);
    return counts;
}

namespace {

// Trial t's count at the event, of a study holding the event.
int countAt(const StudyResult& s, Event e, std::size_t t) {
    switch (e) {
    case Event::spans:
        return s.spans[t];
    case Event::leftRight:
        return s.spansLR[t];
    case Event::spanEither:
        return std::min(s.spans[t], s.spansLR[t]);
    case Event::spanBoth:
        return std::max(s.spans[t], s.spansLR[t]);
    case Event::wrapH:
        return s.wrapH[t];
    case Event::wrapV:
        return s.wrapV[t];
    case Event::wrapZ:
        return s.wrapZ[t];
    case Event::wrapAll: {
        const int hv = std::max(s.wrapH[t], s.wrapV[t]);
        return s.wrapZ.empty() ? hv : std::max(hv, s.wrapZ[t]);
    }
    }
    return 0;
}

}  // namespace

void TrialCounts::add(const StudyResult& study, std::uint64_t first) {
    const std::size_t trials = study.spans.size();
    const std::vector<Event> events = studyEvents(study);
    std::size_t from = 0;
    while (from < trials) {
        const std::uint64_t trial = first + from;
        const std::int64_t group = plan_.groupOf(trial);
        // The study's trials in this group: up to the next group's start.
        std::size_t to = trials;
        if (group + 1 < plan_.groups) {
            const std::uint64_t next = plan_.groupStart(group + 1);
            to = std::min<std::size_t>(trials, from + static_cast<std::size_t>(next - trial));
        }
        const bool continues =
            !groups_.empty() && groups_.back().group == group &&
            groups_.back().first + static_cast<std::uint64_t>(groups_.back().trials) == trial;
        if (!continues) {
            groups_.push_back(CountGroup{trial, 0, group, {}});
        }
        CountGroup& into = groups_.back();
        std::vector<int> values(to - from);
        for (const Event e : events) {
            for (std::size_t t = from; t < to; ++t) {
                values[t - from] = countAt(study, e, t);
            }
            into[e].add(CountHistogram(values));
        }
        into.trials += static_cast<std::int64_t>(to - from);
        from = to;
    }
}

void TrialCounts::append(const TrialCounts& other) {
    const bool samePlan = plan_ == other.plan_;
    for (const CountGroup& g : other.groups_) {
        const bool joins =
            samePlan && !groups_.empty() && groups_.back().group == g.group &&
            groups_.back().first + static_cast<std::uint64_t>(groups_.back().trials) == g.first;
        if (!joins) {
            groups_.push_back(g);
            continue;
        }
        CountGroup& into = groups_.back();
        for (std::size_t e = 0; e < eventCount; ++e) {
            into.events[e].add(g.events[e]);
        }
        into.trials += g.trials;
    }
    if (!samePlan && !other.groups_.empty()) {
        // Groups of several plans: only their order is kept, and jackknifeGroups joins them
        // by it.
        plan_ = GroupPlan{};
    }
}

std::int64_t TrialCounts::trials() const {
    std::int64_t sum = 0;
    for (const CountGroup& g : groups_) {
        sum += g.trials;
    }
    return sum;
}

bool TrialCounts::has(Event e) const {
    return !groups_.empty() && !groups_.front()[e].empty();
}

CountHistogram TrialCounts::all(Event e) const {
    CountHistogram sum;
    for (const CountGroup& g : groups_) {
        sum.add(g[e]);
    }
    return sum;
}

namespace {

// Each group's target among `targets` (fewer than the groups): in order, each target given
// one group or more, the trials of each about the same.
std::vector<std::int64_t> targetsOf(const std::vector<CountGroup>& groups, std::int64_t targets,
                                    std::int64_t total) {
    std::vector<std::int64_t> target(groups.size());
    const auto count = static_cast<std::int64_t>(groups.size());
    std::int64_t at = 0;  // trials before the group
    for (std::int64_t i = 0; i < count; ++i) {
        const auto at_i = static_cast<std::size_t>(i);
        const std::int64_t wanted = ((at + 1) * targets - 1) / total;
        if (i == 0) {
            target[0] = 0;
        } else {
            const std::int64_t last = target[at_i - 1];
            const bool mustMove = count - i == targets - 1 - last;
            target[at_i] = (wanted > last || mustMove) && last + 1 < targets ? last + 1 : last;
        }
        at += groups[at_i].trials;
    }
    return target;
}

}  // namespace

std::int64_t TrialCounts::jackknifeGroupCount(std::int64_t groups) const {
    return std::min<std::int64_t>(groups, static_cast<std::int64_t>(groups_.size()));
}

std::vector<CountHistogram> TrialCounts::jackknifeGroups(Event e, std::int64_t groups) const {
    const std::int64_t g = jackknifeGroupCount(groups);
    std::vector<CountHistogram> out(static_cast<std::size_t>(g));
    if (g == static_cast<std::int64_t>(groups_.size())) {
        for (std::size_t i = 0; i < groups_.size(); ++i) {
            out[i] = groups_[i][e];
        }
        return out;
    }
    const std::vector<std::int64_t> target = targetsOf(groups_, g, trials());
    for (std::size_t i = 0; i < groups_.size(); ++i) {
        out[static_cast<std::size_t>(target[i])].add(groups_[i][e]);
    }
    return out;
}
