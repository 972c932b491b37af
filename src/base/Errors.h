#pragma once

#include <stdexcept>

// The two ways a command fails, as its exit status tells them apart.
namespace stats {

// Bad usage (exit 2): the message names the argument and what it accepts.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A failure while running (exit 1): memory, threads, files.
struct RunError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace stats
