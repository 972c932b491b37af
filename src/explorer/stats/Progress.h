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

// Runs job(done), where job advances `done` towards `total` as it goes; on a terminal, shows
// one self-updating progress line meanwhile (at most ten updates a second) and clears it at
// the end; elsewhere (a batch log), writes a line every display.interval seconds.
template <typename Job>
auto runWithProgress(std::int64_t total, const ProgressDisplay& display, Job job) {
    using Result = decltype(job(nullptr));
    const bool lines = !display.terminal && display.interval > 0;
    if ((!display.terminal && !lines) || display.err == nullptr) {
        return job(nullptr);
    }
    std::ostream& err = *display.err;
    std::atomic<std::int64_t> done{0};
    Result result;
    std::exception_ptr failure;
    std::mutex mutex;
    std::condition_variable finishedSignal;
    bool finished = false;
    std::thread runner([&] {
        try {
            result = job(&done);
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
        const std::int64_t now = std::min<std::int64_t>(done, total);
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const std::string left =
            now > 0
                ? clockTime(elapsed * static_cast<double>(total - now) / static_cast<double>(now))
                : std::string();
        if (lines) {
            std::ostringstream rate;
            rate << std::fixed << std::setprecision(1)
                 << (elapsed > 0 ? static_cast<double>(now) / elapsed : 0.0);
            err << display.program << ": trials " << now << '/' << total << " ("
                << now * 100 / total << "%), " << rate.str() << " a second"
                << (now > 0 ? ", about " + left + " left" : std::string()) << '\n'
                << std::flush;
            continue;
        }
        err << "\rtrials " << now << '/' << total << " (" << now * 100 / total << "%)";
        if (now > 0) {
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
