#pragma once

#include "engine/Study.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A size's trials as the figures need them: for each group of trials, how many trials saw each
// event (the first span, each wrap) at each count of open elements. Every figure of the counts
// is a function of these histograms, which add exactly, so runs split anywhere merge to the
// single run's figures, and what a run holds grows with the spread of its counts, not with its
// trials.

// How many trials gave each count, in increasing count.
class CountHistogram {
public:
    // A count and its trials (> 0). Four bytes of trials: a run, and a merge, hold at most 10^8
    // trials a size, and at 10^8 the entries are a good part of a run's memory.
    using Entry = std::pair<int, std::int32_t>;

    CountHistogram() = default;
    // From each trial's count, in any order.
    explicit CountHistogram(std::vector<int> counts);
    // From entries in strictly increasing count, each with trials > 0; none if they are not.
    static std::optional<CountHistogram> fromEntries(std::vector<Entry> entries);

    // Throws std::overflow_error where a count's trials would pass 2^31 - 1.
    void add(const CountHistogram& other);
    // This one less `part`, which it holds (a jackknife's leave-one-out).
    CountHistogram without(const CountHistogram& part) const;

    std::int64_t trials() const { return trials_; }
    bool empty() const { return trials_ == 0; }
    const std::vector<Entry>& entries() const { return entries_; }
    bool operator==(const CountHistogram& other) const { return entries_ == other.entries_; }
    bool operator!=(const CountHistogram& other) const { return !(*this == other); }

private:
    std::vector<Entry> entries_;
    std::int64_t trials_ = 0;
};

// The trials of a histogram whose count is at most k, for k that never decreases: a walk over
// a binomial window costs the window and the entries passed.
class AtMost {
public:
    explicit AtMost(const CountHistogram& counts) : entries_(&counts.entries()) {}
    std::int64_t operator()(std::int64_t k) {
        while (next_ < entries_->size() && (*entries_)[next_].first <= k) {
            below_ += (*entries_)[next_].second;
            ++next_;
        }
        return below_;
    }

private:
    const std::vector<CountHistogram::Entry>* entries_;
    std::size_t next_ = 0;
    std::int64_t below_ = 0;
};

// What a trial's count can be the count at. Open boundaries: the first span (top to bottom)
// and, with directions, left to right, either way and both ways. Periodic: the first wrap in
// any direction (kept as `spans`), along x, y and z, and along every axis.
enum class Event : std::size_t {
    spans,
    leftRight,
    spanEither,
    spanBoth,
    wrapH,
    wrapV,
    wrapZ,
    wrapAll
};
inline constexpr std::size_t eventCount = 8;
// The event's key in a saved file.
const char* eventKey(Event event);

// The events a study records: those whose per-trial counts it has.
std::vector<Event> studyEvents(const StudyResult& study);

// The trials [first, first + trials) of one group (or the part of a group a run holds).
struct CountGroup {
    std::uint64_t first = 0;
    std::int64_t trials = 0;
    std::int64_t group = 0;  // its index in the run's groups
    std::array<CountHistogram, eventCount> events;
    const CountHistogram& operator[](Event e) const { return events[static_cast<std::size_t>(e)]; }
    CountHistogram& operator[](Event e) { return events[static_cast<std::size_t>(e)]; }
};

// A planned run's groups: of trials first .. first + total - 1, group j holds those from
// first + floor(j total / groups) up to the next group's; fixed by the plan, so that a run
// stopped, resumed or split into parts puts each trial in the same group.
struct GroupPlan {
    static constexpr std::int64_t maxGroups = 10'000;
    std::uint64_t first = 0;
    std::int64_t total = 1;
    std::int64_t groups = 1;  // 1 to total
    // The plan for `total` trials from `first` in at most `groups` groups.
    static GroupPlan of(std::uint64_t first, std::int64_t total, std::int64_t groups);
    // The group of a trial of the plan, and where a group begins.
    std::int64_t groupOf(std::uint64_t trial) const;
    std::uint64_t groupStart(std::int64_t group) const;
    bool operator==(const GroupPlan& o) const {
        return first == o.first && total == o.total && groups == o.groups;
    }
};

// A size's trials: its groups' histograms, in trial order.
class TrialCounts {
public:
    TrialCounts() = default;
    explicit TrialCounts(GroupPlan plan) : plan_(plan) {}
    // A study's trials, the first of them `first`, in at most `groups` groups of its own.
    static TrialCounts of(const StudyResult& study, std::uint64_t first, std::int64_t groups);

    // The study's trials, its first `first`, which follow those held: each goes to its group.
    void add(const StudyResult& study, std::uint64_t first);
    // Another's groups, whose trials follow these: a group split between the two is joined when
    // both are of one plan.
    void append(const TrialCounts& other);
    // A group read from a file, after those held.
    void appendGroup(CountGroup group) { groups_.push_back(std::move(group)); }

    const GroupPlan& plan() const { return plan_; }
    const std::vector<CountGroup>& groups() const { return groups_; }
    std::int64_t trials() const;
    bool has(Event e) const;
    // Every trial's histogram of the event.
    CountHistogram all(Event e) const;
    // The event's histograms in at most `groups` groups of about equal trials, for a jackknife:
    // the groups held, joined in order where there are more; none empty.
    std::vector<CountHistogram> jackknifeGroups(Event e, std::int64_t groups) const;
    // How many groups jackknifeGroups gives.
    std::int64_t jackknifeGroupCount(std::int64_t groups) const;

private:
    GroupPlan plan_;
    std::vector<CountGroup> groups_;
};
