#pragma once

#include "base/Binomial.h"
#include "engine/ThresholdTrials.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

// The binomial windows of the observables' points, walked in step with the sweep: at k open
// sites, add B(cells, k, p_i) Q(k) for every point i whose window holds k. The windows are
// walked in the order of their first k, whatever the order of the p asked.
class Convolution {
public:
    Convolution(std::int64_t cells, const std::vector<double>& ps,
                const std::atomic<bool>* cancel) {
        std::vector<BinomialWindow> made;
        for (const double p : ps) {
            if (cancel != nullptr && *cancel) {
                throw TrialsCancelled();
            }
            made.push_back(binomialWindow(cells, p));
        }
        slots.resize(made.size());
        for (std::size_t i = 0; i < slots.size(); ++i) {
            slots[i] = i;
        }
        std::stable_sort(slots.begin(), slots.end(), [&](std::size_t a, std::size_t b) {
            return made[a].first < made[b].first;
        });
        for (const std::size_t i : slots) {
            windows.push_back(std::move(made[i]));
        }
    }
    std::size_t size() const { return windows.size(); }

    void start() {
        low = 0;
        high = 0;
    }

    // Adds the weights at k times a and b to intoA[i] and intoB[i]; k must grow by one from
    // call to call.
    void add(std::int64_t k, double a, double b, std::vector<double>& intoA,
             std::vector<double>& intoB) {
        while (high < windows.size() && windows[high].first <= k) {
            ++high;
        }
        while (low < high && last(low) < k) {
            ++low;
        }
        for (std::size_t i = low; i < high; ++i) {
            const BinomialWindow& w = windows[i];
            const std::int64_t at = k - w.first;
            if (at < static_cast<std::int64_t>(w.weights.size())) {
                const double weight = w.weights[static_cast<std::size_t>(at)];
                intoA[slots[i]] += weight * a;
                intoB[slots[i]] += weight * b;
            }
        }
    }

    // A walk of its own over the shared windows, for threads that share one Convolution (the
    // windows of a graph's millions of elements are too large to copy a thread).
    struct Walk {
        std::size_t low = 0;
        std::size_t high = 0;
    };
    // Whether a window may weigh count k, moving on to k as add(k, ...) does: add is needed
    // only where this holds, so the values it weighs need computing only there.
    bool covers(std::int64_t k) {
        Walk walk{low, high};
        const bool any = covers(walk, k);
        low = walk.low;
        high = walk.high;
        return any;
    }
    // Whether a window holds k (the walk moved on to k): where none does, add() adds nothing.
    bool covers(Walk& walk, std::int64_t k) const {
        while (walk.high < windows.size() && windows[walk.high].first <= k) {
            ++walk.high;
        }
        while (walk.low < walk.high && last(walk.low) < k) {
            ++walk.low;
        }
        return walk.low < walk.high;
    }

    // Adds the weights at k times values[j] to into[j][i], for `count` observables; k must
    // grow by one from call to call of one walk.
    void add(Walk& walk, std::int64_t k, const double* values, std::size_t count,
             std::vector<double>* into) const {
        while (walk.high < windows.size() && windows[walk.high].first <= k) {
            ++walk.high;
        }
        while (walk.low < walk.high && last(walk.low) < k) {
            ++walk.low;
        }
        for (std::size_t i = walk.low; i < walk.high; ++i) {
            const BinomialWindow& w = windows[i];
            const std::int64_t at = k - w.first;
            if (at < static_cast<std::int64_t>(w.weights.size())) {
                const double weight = w.weights[static_cast<std::size_t>(at)];
                for (std::size_t j = 0; j < count; ++j) {
                    into[j][slots[i]] += weight * values[j];
                }
            }
        }
    }

private:
    std::vector<BinomialWindow> windows;
    std::vector<std::size_t> slots;  // the point of each window, as asked
    std::size_t low = 0;
    std::size_t high = 0;

    std::int64_t last(std::size_t i) const {
        return windows[i].first + static_cast<std::int64_t>(windows[i].weights.size()) - 1;
    }
};
