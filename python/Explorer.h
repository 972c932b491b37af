#pragma once

// What the module's explorer functions share: arguments to settings, threads as the command
// line chooses them, interruptible runs, numpy arrays of vectors.
#include "Interruptible.h"

#include "engine/Study.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace explorer {

namespace py = pybind11;

template <typename T>
py::array_t<T> array(const std::vector<T>& values) {
    py::array_t<T> result(static_cast<py::ssize_t>(values.size()));
    std::copy(values.begin(), values.end(), result.mutable_data());
    return result;
}

// The explorer's settings from the Python arguments, every one checked: the lattice, model and
// boundary first, since the sides n may take depend on them.
struct Given {
    py::handle n, trials, seed, firstTrial, lattice, model;
    py::handle boundary{};  // none given: open
};
StudySettings settingsFrom(const Given& given);
// The same on the square lattice's sites, open boundaries.
StudySettings settingsFrom(py::handle n, py::handle trials, py::handle seed, py::handle firstTrial);

// shape= and directions= of study(): the rectangle's width (n its height) and the second
// direction, refused (ValueError) beside n, the torus, or another lattice or model.
void rectangleFrom(StudySettings& s, py::handle n, py::handle shape, py::handle directions);

// "12 x 12", "12 x 5" for a rectangle, or "12 x 12 x 12" on the cubic lattice.
std::string shape(const StudySettings& s);

// The elements a trial opens of: sites, or bonds.
std::int64_t elements(const StudySettings& s);

// The threads, as the command line chooses them; with observables, each holds a copy of the
// binomial windows too, beside the run's own.
void chooseThreads(StudySettings& s, std::optional<int> asked);

// progress (if given) counts the trials done.
StudyResult runInterruptible(const StudySettings& settings, Progress* progress = nullptr);

}  // namespace explorer
