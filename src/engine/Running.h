#pragma once

#include "engine/Study.h"

#include <cmath>
#include <cstdint>

// Mean and sum of squared deviations, added to a value at a time (Welford) and merged
// (Chan, Golub and LeVeque), so the error does not suffer from cancellation.
struct Running {
    std::int64_t count = 0;
    double mean = 0;
    double squares = 0;

    void add(double x) {
        ++count;
        const double delta = x - mean;
        mean += delta / static_cast<double>(count);
        squares += delta * (x - mean);
    }
    void merge(const Running& other) {
        if (other.count == 0) {
            return;
        }
        const auto a = static_cast<double>(count);
        const auto b = static_cast<double>(other.count);
        const double delta = other.mean - mean;
        count += other.count;
        mean += delta * b / (a + b);
        squares += other.squares + delta * delta * a * b / (a + b);
    }
    // The mean and its standard error (0 for fewer than two values).
    Estimate estimate() const {
        Estimate e{mean, 0};
        if (count > 1) {
            const auto t = static_cast<double>(count);
            e.error = std::sqrt(squares / (t - 1) / t);
        }
        return e;
    }
};
