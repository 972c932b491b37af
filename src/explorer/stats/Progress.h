#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <iomanip>
#include <mutex>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>

// The progress line shown on a terminal while trials run.
namespace stats {

struct ProgressDisplay {
    std::ostream* err = nullptr;
    bool terminal = false;  // one self-updating line
    double interval = 0;    // off a terminal, a line every this many seconds; 0: none
    std::string program;    // what the lines off a terminal start with
};

inline std::string clockTime(double seconds) {
    const long long whole = std::llround(seconds);
    std::ostringstream text;
    text << whole / 60 << ':' << std::setw(2) << std::setfill('0') << whole % 60;
    return text.str();
}

// What a running job reports: trials finished, and sites opened in the trials still running.
// `before` says how many of the trials were finished by an earlier process (a checkpoint
// resumed): they count towards the fraction done, not towards this process's rate.
struct ProgressCounters {
    std::atomic<std::int64_t> trials{0};
    std::atomic<std::int64_t> sites{0};
    std::atomic<std::int64_t> before{0};
};

// The fraction of `total` trials done, a running trial counted by its sites opened over the
// `sitesPerTrial` one trial opens on average (0: by whole trials alone). Below 1 until the
// last trial has finished, since a trial may open more than the average.
inline double doneFraction(std::int64_t trials, std::int64_t sites, std::int64_t total,
                           double sitesPerTrial) {
    const auto whole = static_cast<double>(std::min(trials, total));
    double partial = sitesPerTrial > 0 ? static_cast<double>(sites) / sitesPerTrial : 0.0;
    partial = std::min(partial, 0.99 * static_cast<double>(total - std::min(trials, total)));
    return (whole + std::max(partial, 0.0)) / static_cast<double>(total);
}

// Runs job(counters), where job advances counters->trials towards `total` (and, for progress
// within a trial, counters->sites) as it goes; on a terminal, shows one self-updating progress
// line meanwhile (at most ten updates a second) and clears it at the end; elsewhere (a batch
// log), writes a line every display.interval seconds, with the time since this process began
// the job and its own rate. `what` (the grid, say) follows the trials' count when given. The
// time left is reckoned from this process's own rate.
template <typename Job>
auto runWithProgress(std::int64_t total, const ProgressDisplay& display, Job job,
                     double sitesPerTrial = 0, const std::string& what = "") {
    using Result = decltype(job(nullptr));
    const bool lines = !display.terminal && display.interval > 0;
    if ((!display.terminal && !lines) || display.err == nullptr) {
        return job(nullptr);
    }
    std::ostream& err = *display.err;
    ProgressCounters counters;
    Result result;
    std::exception_ptr failure;
    std::mutex mutex;
    std::condition_variable finishedSignal;
    bool finished = false;
    std::thread runner([&] {
        try {
            result = job(&counters);
        } catch (...) {
            failure = std::current_exception();
        }
        const std::lock_guard<std::mutex> lock(mutex);
        finished = true;
        finishedSignal.notify_one();
    });
    const auto start = std::chrono::steady_clock::now();
    const auto wait = lines ? std::chrono::duration<double>(display.interval)
                            : std::chrono::duration<double>(0.1);
    std::unique_lock<std::mutex> lock(mutex);
    while (!finishedSignal.wait_for(lock, wait, [&] { return finished; })) {
        const std::int64_t now = std::min<std::int64_t>(counters.trials, total);
        const std::int64_t earlier = std::min<std::int64_t>(counters.before, now);
        const double fraction = doneFraction(now, counters.sites, total, sitesPerTrial);
        const double fresh = fraction - static_cast<double>(earlier) / static_cast<double>(total);
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const std::string left =
            fresh > 0 ? clockTime(elapsed * (1 - fraction) / fresh) : std::string();
        const auto percent = static_cast<int>(fraction * 100);
        const std::string of = what.empty() ? std::string() : " of " + what;
        if (lines) {
            std::ostringstream rate;
            rate << std::fixed << std::setprecision(1)
                 << (elapsed > 0 ? static_cast<double>(now - earlier) / elapsed : 0.0);
            err << display.program << ": trials " << now << '/' << total << " (" << percent << "%)"
                << of << ", " << clockTime(elapsed) << " in, " << rate.str() << " a second"
                << (fresh > 0 ? ", about " + left + " left" : std::string()) << '\n'
                << std::flush;
            continue;
        }
        err << "\rtrials " << now << '/' << total << " (" << percent << "%)" << of;
        if (fresh > 0) {
            err << ", about " << left << " left";
        }
        err << "\x1b[K" << std::flush;
    }
    lock.unlock();
    runner.join();
    if (!lines) {
        err << "\r\x1b[K" << std::flush;
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    return result;
}

}  // namespace stats
