#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

// Calls body(state, i) for every i in 0 .. count-1 on `threads` threads (the caller's among
// them), each thread taking the next index as it finishes one, with a state of its own made by
// makeState() before its first index (so a sweep's memory is had once per thread, not per
// index). An exception in any call stops the rest and is rethrown here once all have stopped.
template <typename MakeState, typename Body>
void forEachIndexWith(std::int64_t count, int threads, MakeState makeState, Body body) {
    std::atomic<std::int64_t> next{0};
    std::atomic<bool> stop{false};
    std::exception_ptr failure;
    std::mutex failureMutex;

    auto work = [&] {
        try {
            std::int64_t i = next++;
            if (i >= count || stop) {
                return;
            }
            auto state = makeState();
            for (; i < count && !stop; i = next++) {
                body(state, i);
            }
        } catch (...) {
            const std::lock_guard<std::mutex> lock(failureMutex);
            if (!failure) {
                failure = std::current_exception();
            }
            stop = true;
        }
    };

    const std::int64_t used = threads < count ? threads : count;
    std::vector<std::thread> workers;
    try {
        for (std::int64_t t = 1; t < used; ++t) {
            workers.emplace_back(work);
        }
    } catch (...) {  // the system refused a thread: let those started finish, then report
        stop = true;
        for (std::thread& w : workers) {
            w.join();
        }
        throw;
    }
    work();
    for (std::thread& w : workers) {
        w.join();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// forEachIndexWith without a state: body(i).
template <typename Body>
void forEachIndex(std::int64_t count, int threads, Body body) {
    forEachIndexWith(
        count, threads, [] { return 0; }, [&](int /*unused*/, std::int64_t i) { body(i); });
}
