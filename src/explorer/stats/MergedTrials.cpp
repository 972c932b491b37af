#include "explorer/stats/MergedTrials.h"

#include "arguments/Limits.h"
#include "cli/CommandLine.h"
#include "engine/Study.h"
#include "explorer/stats/Plan.h"
#include "explorer/stats/SavedRun.h"

#include <algorithm>
#include <optional>
#include <random>
#include <set>
#include <utility>

namespace stats {

namespace {

std::string rangeText(std::uint64_t first, std::uint64_t last) {
    return std::to_string(first) + " to " + std::to_string(last);
}

// A file's trials of the size at `k`.
std::string rangeText(const SavedRange& r, std::size_t k) {
    return rangeText(r.first, r.first + static_cast<std::uint64_t>(r.sizeTrials[k]) - 1);
}

std::string sizesText(const std::vector<int>& sizes) {
    std::string text;
    for (const int n : sizes) {
        text += (text.empty() ? "" : ",") + std::to_string(n);
    }
    return text;
}

// The first setting in which two files differ, as "FIELD is X in A but Y in B".
std::optional<std::string> difference(const SavedRange& a, const SavedRange& b) {
    auto differs = [&](const char* field, const std::string& x, const std::string& y) {
        return std::string(field) + " is " + x + " in " + shownArgument(a.file) + " but " + y +
               " in " + shownArgument(b.file);
    };
    auto boundary = [](Boundary v) { return v == Boundary::open ? "open" : "periodic"; };
    if (a.boundary != b.boundary) {
        return differs("boundary", boundary(a.boundary), boundary(b.boundary));
    }
    if (a.lattice != b.lattice) {
        return differs("lattice", limits::latticeName(a.lattice), limits::latticeName(b.lattice));
    }
    if (a.model != b.model) {
        return differs("model", limits::modelName(a.model), limits::modelName(b.model));
    }
    if (a.width != b.width) {
        const auto width = [](int w) { return w > 0 ? std::to_string(w) : std::string("none"); };
        return differs("width", width(a.width), width(b.width));
    }
    if (a.directions != b.directions) {
        return differs("directions", a.directions ? "true" : "false",
                       b.directions ? "true" : "false");
    }
    if (a.seed != b.seed) {
        return differs("seed", std::to_string(a.seed), std::to_string(b.seed));
    }
    return std::nullopt;
}

}  // namespace

SavedTrials::SavedTrials(const std::vector<std::string>& files, bool allowGaps) {
    // Each file is read twice, for what it is and then for its counts in trial order, so that
    // a merge holds one file's counts at a time beside the merged ones.
    std::vector<SavedRange> ranges;
    ranges.reserve(files.size());
    for (const std::string& file : files) {
        ranges.push_back(readSavedRun(file));
        ranges.back().runs.clear();
        if (!ranges.back().complete) {
            throw RunError(shownArgument(file) +
                           " is the checkpoint of a run not finished: continue it with --resume " +
                           shellArgument(file));
        }
    }
    std::stable_sort(ranges.begin(), ranges.end(),
                     [](const SavedRange& a, const SavedRange& b) { return a.first < b.first; });
    const SavedRange& base = ranges.front();
    // Parts of one planned run (--part) each hold every size of it; other files may hold
    // different sizes, each size's ranges chained on their own.
    const bool parts =
        std::any_of(ranges.begin(), ranges.end(), [](const SavedRange& r) { return r.part > 0; });
    for (const SavedRange& r : ranges) {
        if (r.shuffledOrder() != base.shuffledOrder()) {
            const SavedRange& earlier = r.shuffledOrder() ? r : base;
            const SavedRange& later = r.shuffledOrder() ? base : r;
            throw RunError("cannot merge " + shownArgument(later.file) + " with " +
                           shuffledOrderRefusal(earlier) + " and which are not its trials");
        }
        if (const auto differs = difference(r, base)) {
            throw RunError("cannot merge " + shownArgument(r.file) + " with " +
                           shownArgument(base.file) + ": " + *differs);
        }
    }
    // Parts of one planned run: each part once, and every part unless allowGaps. Parts that
    // hold other sizes, none of these, are of a run of their own (a job array a size), checked
    // in the same way.
    if (parts) {
        const auto whose = [](const SavedRange& x) {
            return x.part == 0
                       ? std::string("a whole run")
                       : "part " + std::to_string(x.part) + " of " + std::to_string(x.parts) +
                             " of " + std::to_string(x.planTrials) + " trials from " +
                             std::to_string(x.planFirst) + " in " + std::to_string(x.groups) +
                             " groups";
        };
        const auto notOneRun = [&](const SavedRange& r, const SavedRange& other) {
            return RunError("cannot merge " + shownArgument(r.file) + " (" + whose(r) + ") with " +
                            shownArgument(other.file) + " (" + whose(other) +
                            "): they are not parts of one run");
        };
        const auto shares = [](const SavedRange& a, const SavedRange& b) {
            return std::any_of(a.sizes.begin(), a.sizes.end(), [&](int n) {
                return std::find(b.sizes.begin(), b.sizes.end(), n) != b.sizes.end();
            });
        };
        const SavedRange& firstPart = *std::find_if(ranges.begin(), ranges.end(),
                                                    [](const SavedRange& r) { return r.part > 0; });
        std::vector<const SavedRange*> runs;                  // a part of each run
        std::vector<std::vector<const SavedRange*>> present;  // each run's parts, by number
        for (const SavedRange& r : ranges) {
            if (r.part == 0) {
                throw notOneRun(r, firstPart);
            }
            std::size_t j = 0;
            while (j < runs.size() && runs[j]->sizes != r.sizes) {
                ++j;
            }
            if (j == runs.size()) {
                for (const SavedRange* other : runs) {
                    if (shares(r, *other)) {
                        throw notOneRun(r, *other);
                    }
                }
                runs.push_back(&r);
                present.emplace_back(static_cast<std::size_t>(r.parts), nullptr);
            }
            const SavedRange& run = *runs[j];
            if (r.parts != run.parts || r.planFirst != run.planFirst ||
                r.planTrials != run.planTrials || r.groups != run.groups) {
                throw notOneRun(r, run);
            }
            const SavedRange*& slot = present[j][static_cast<std::size_t>(r.part - 1)];
            if (slot != nullptr) {
                throw RunError("cannot merge: " + shownArgument(slot->file) + " and " +
                               shownArgument(r.file) + " are both part " + std::to_string(r.part) +
                               " of " + std::to_string(r.parts));
            }
            slot = &r;
        }
        for (std::size_t j = 0; j < runs.size(); ++j) {
            const SavedRange& run = *runs[j];
            const std::string of =
                runs.size() > 1 ? " of N = " + sizesText(run.sizes) : std::string();
            for (int k = 1; k <= run.parts; ++k) {
                if (present[j][static_cast<std::size_t>(k - 1)] != nullptr) {
                    continue;
                }
                partsMissing_ = true;
                if (!allowGaps) {
                    const std::int64_t from = (k - 1) * run.planTrials / run.parts;
                    const std::int64_t to = k * run.planTrials / run.parts;
                    throw RunError("cannot merge: part " + std::to_string(k) + " of " +
                                   std::to_string(run.parts) + of + " (trials " +
                                   rangeText(run.planFirst + static_cast<std::uint64_t>(from),
                                             run.planFirst + static_cast<std::uint64_t>(to) - 1) +
                                   ") is missing; --allow-gaps merges what there is");
                }
            }
        }
    }
    // The sizes of all the files, those of the first first.
    sizes_ = base.sizes;
    for (const SavedRange& r : ranges) {
        for (std::size_t i = 0; i < r.sizes.size(); ++i) {
            if (std::find(r.sizes.begin(), r.sizes.begin() + static_cast<std::ptrdiff_t>(i),
                          r.sizes[i]) != r.sizes.begin() + static_cast<std::ptrdiff_t>(i)) {
                throw RunError(shownArgument(r.file) + " is damaged: it holds N = " +
                               std::to_string(r.sizes[i]) + " twice");
            }
            if (std::find(sizes_.begin(), sizes_.end(), r.sizes[i]) == sizes_.end()) {
                sizes_.push_back(r.sizes[i]);
            }
        }
    }
    if (sizes_.size() > limits::maxSizes) {
        throw RunError("the files hold " + std::to_string(sizes_.size()) +
                       " sizes; a run holds at most " + std::to_string(limits::maxSizes));
    }
    boundary_ = base.boundary;
    lattice_ = base.lattice;
    model_ = base.model;
    width_ = base.width;
    directions_ = base.directions;
    seed_ = base.seed;
    first_ = base.first;
    shuffledOrder_ = base.shuffledOrder();
    if (shuffledOrder_) {
        shuffledRefusal_ = shuffledOrderRefusal(base);
    }
    groups_ = base.groups;
    ranges_.resize(sizes_.size());
    merged_.resize(sizes_.size());
    for (std::size_t k = 0; k < sizes_.size(); ++k) {
        const int n = sizes_[k];
        const std::string size = sizes_.size() > 1 ? " of N = " + std::to_string(n) : "";
        // The files holding this size, in trial order, and where it is in each.
        std::vector<std::pair<const SavedRange*, std::size_t>> holding;
        for (const SavedRange& r : ranges) {
            const auto at = std::find(r.sizes.begin(), r.sizes.end(), n);
            if (at != r.sizes.end()) {
                holding.emplace_back(&r, static_cast<std::size_t>(at - r.sizes.begin()));
            }
        }
        const SavedRange& opening = *holding.front().first;
        const std::int64_t openingTrials = opening.sizeTrials[holding.front().second];
        // A part's groups are its run's; a whole file's, its own.
        merged_[k].counts = TrialCounts(
            opening.part > 0 ? GroupPlan::of(opening.planFirst, opening.planTrials, opening.groups)
                             : GroupPlan::of(opening.first, openingTrials, opening.groups));
        merged_[k].n = n;
        merged_[k].threads = 0;
        if (opening.first > first_) {
            // A run has one first trial for all its sizes.
            startsLate_ = true;
            if (!allowGaps) {
                throw RunError("cannot merge: trials " + rangeText(first_, opening.first - 1) +
                               size + " are missing, before " + shownArgument(opening.file) + " (" +
                               rangeText(opening, holding.front().second) +
                               "); --allow-gaps merges what there is");
            }
        }
        std::vector<TrialRange>& chain = ranges_[k];
        for (std::size_t i = 0; i < holding.size(); ++i) {
            const SavedRange& r = *holding[i].first;
            const std::size_t at = holding[i].second;
            const std::int64_t count = r.sizeTrials[at];
            if (i > 0) {
                const SavedRange& before = *holding[i - 1].first;
                const std::size_t was = holding[i - 1].second;
                const std::uint64_t next =
                    before.first + static_cast<std::uint64_t>(before.sizeTrials[was]);
                if (r.first < next) {
                    throw RunError("cannot merge " + shownArgument(r.file) + " with " +
                                   shownArgument(before.file) + ": their trials" + size +
                                   " overlap (" + rangeText(r, at) + " and " +
                                   rangeText(before, was) + ")");
                }
                if (r.first > next && !allowGaps) {
                    throw RunError("cannot merge: trials " + rangeText(next, r.first - 1) + size +
                                   " are missing between " + shownArgument(before.file) + " (" +
                                   rangeText(before, was) + ") and " + shownArgument(r.file) +
                                   " (" + rangeText(r, at) +
                                   "); --allow-gaps merges what there is");
                }
            }
            if (!chain.empty() &&
                chain.back().first + static_cast<std::uint64_t>(chain.back().count) == r.first) {
                chain.back().count += count;
            } else {
                chain.push_back({r.first, count});
            }
        }
        merged_[k].ranges = chain;
        std::int64_t trials = 0;
        for (const TrialRange& part : chain) {
            trials += part.count;
            if (trials > limits::trials.high) {
                throw RunError("the files hold more than " + std::to_string(limits::trials.high) +
                               " trials of N = " + std::to_string(n) +
                               ", which is as many as can be merged");
            }
        }
        sizeTrials_.push_back(trials);
    }
    for (const SavedRange& r : ranges) {
        SavedRange counts = readSavedRun(r.file);
        if (counts.first != r.first || counts.sizes != r.sizes ||
            counts.sizeTrials != r.sizeTrials) {
            throw RunError(shownArgument(r.file) + " changed while it was merged");
        }
        for (std::size_t i = 0; i < r.sizes.size(); ++i) {
            const auto k = static_cast<std::size_t>(
                std::find(sizes_.begin(), sizes_.end(), r.sizes[i]) - sizes_.begin());
            const SizeTrials& part = counts.runs[i];
            merged_[k].counts.append(part.counts);
            merged_[k].seconds += part.seconds;
            merged_[k].threads = std::max(merged_[k].threads, part.threads);
        }
        files_.push_back({r.first, r.sizes, r.file});
        partsMadeBy_.insert(partsMadeBy_.end(), counts.madeBy.begin(), counts.madeBy.end());
    }
}

bool SavedTrials::hasGaps() const {
    return partsMissing_ || startsLate_ ||
           std::any_of(ranges_.begin(), ranges_.end(),
                       [](const std::vector<TrialRange>& chain) { return chain.size() > 1; });
}

void SavedTrials::completePlan(Plan& plan) const {
    plan.sizes = sizes_;
    plan.n = *std::max_element(sizes_.begin(), sizes_.end());
    plan.boundary = boundary_;
    plan.lattice = lattice_;
    plan.model = model_;
    plan.width = width_;
    plan.directions = directions_;
    plan.seed = seed_;
    plan.firstTrial = first_;
    plan.shuffledOrder = shuffledOrder_;
    plan.partsMadeBy = partsMadeBy_;
    if (!plan.groupsAsked) {
        plan.groups = groups_;  // the files' groups, which a merge joins no further
    }
    plan.sizeTrials = sizeTrials_;
    plan.trials = *std::max_element(sizeTrials_.begin(), sizeTrials_.end());
    if (plan.exact && onRectangle(plan)) {
        throw RunError("the files' trials: --exact does not go with --shape or --directions");
    }
    try {
        if (plan.exact) {
            checkExact(plan);
        }
        if (plan.estimatePc) {
            checkEstimate(plan);
        }
    } catch (const UsageError& e) {
        throw RunError(std::string("the files' trials: ") + e.what());
    }
}

std::string SavedTrials::verify(std::int64_t count, int threads) const {
    if (shuffledOrder_) {
        throw RunError("--verify: " + shuffledRefusal_ + "; merge it without --verify");
    }
    std::mt19937_64 random(std::random_device{}());
    std::int64_t checked = 0;
    std::int64_t groups = 0;
    for (const SizeTrials& size : merged_) {
        const std::vector<CountGroup>& held = size.counts.groups();
        const auto all = static_cast<std::int64_t>(held.size());
        // Distinct groups (Floyd's sampling), so that K of K groups checks every one.
        std::set<std::int64_t> chosen;
        for (std::int64_t j = all - std::min(count, all); j < all; ++j) {
            const std::int64_t drawn = std::uniform_int_distribution<std::int64_t>(0, j)(random);
            chosen.insert(chosen.count(drawn) == 0 ? drawn : j);
        }
        for (const std::int64_t index : chosen) {
            const CountGroup& saved = held[static_cast<std::size_t>(index)];
            StudySettings settings{size.n,    saved.trials, seed_, threads,
                                   boundary_, false,        2,     saved.first};
            settings.lattice = lattice_;
            settings.model = model_;
            settings.width = width_;
            settings.directions = directions_;
            const StudyResult study = runStudy(settings);
            TrialCounts again(GroupPlan::of(saved.first, saved.trials, 1));
            again.add(study, saved.first);
            const CountGroup& rerun = again.groups().front();
            for (const Event e : studyEvents(study)) {
                if (rerun[e] == saved[e]) {
                    continue;
                }
                // The files of the size whose trials the group holds: a group may begin in one
                // part and end in the next, and either may be the one that differs.
                std::vector<const File*> ofSize;
                for (const File& f : files_) {
                    if (std::find(f.sizes.begin(), f.sizes.end(), size.n) != f.sizes.end()) {
                        ofSize.push_back(&f);
                    }
                }
                const std::uint64_t last =
                    saved.first + static_cast<std::uint64_t>(saved.trials) - 1;
                std::string holders;
                int holding = 0;
                for (std::size_t i = 0; i < ofSize.size(); ++i) {
                    const bool endsBefore =
                        i + 1 < ofSize.size() && ofSize[i + 1]->first <= saved.first;
                    if (ofSize[i]->first <= last && !endsBefore) {
                        holders += (holding > 0 ? " and " : "") + shownArgument(ofSize[i]->name);
                        ++holding;
                    }
                }
                const std::string trials =
                    saved.trials == 1
                        ? "trial " + std::to_string(saved.first) + " of the "
                        : "trials " +
                              rangeText(
                                  saved.first,
                                  saved.first + static_cast<std::uint64_t>(saved.trials) - 1) +
                              " of the ";
                std::string line = "--verify: " + trials;
                line += std::to_string(width_ > 0 ? width_ : size.n) + " x " +
                        std::to_string(size.n) + " grid " + (saved.trials == 1 ? "gives" : "give") +
                        " other counts (" + eventKey(e) + ") than ";
                line += holders;
                line += holding == 1 ? " holds" : " hold";
                throw RunError(line);
            }
            checked += saved.trials;
            ++groups;
        }
    }
    return "verified: " + std::to_string(groups) + (groups == 1 ? " group" : " groups") +
           " of trials (" + std::to_string(checked) + (checked == 1 ? " trial" : " trials") +
           ") ran again to the counts the files hold";
}

SizeTrials SavedTrials::size(const Plan& /*plan*/, std::size_t index) {
    return std::move(merged_.at(index));
}

}  // namespace stats
