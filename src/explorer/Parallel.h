#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

// Calls body(i) for every i in 0 .. count-1 on `threads` threads (the caller's among them),
// each thread taking the next index as it finishes one. An exception in any call stops the
// rest and is rethrown here once all threads have stopped.
template <typename Body>
void forEachIndex(std::int64_t count, int threads, Body body) {
    std::atomic<std::int64_t> next{0};
    std::atomic<bool> stop{false};
    std::exception_ptr failure;
    std::mutex failureMutex;

    auto work = [&] {
        try {
            for (std::int64_t i = next++; i < count && !stop; i = next++) {
                body(i);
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
