#pragma once

// Runs a long call on a thread of its own while the caller's, without the GIL, looks for Ctrl-C
// (and any other signal Python wants raised) fifty times a second. On one, the call is asked to
// stop through its cancel flag, and the signal's exception is raised once it has. A progress
// callback, if given, is called from the caller's thread as the work counted in `done` grows.
#include <pybind11/pybind11.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <type_traits>

// progress=: a callable given (done, total), called as `done` moves and once at the end. Work
// before `base` (earlier sizes of one call) counts as done.
struct Progress {
    pybind11::object callback;  // None: no progress shown
    std::int64_t total = 0;
    std::int64_t base = 0;
    std::atomic<std::int64_t> done{0};
    std::int64_t shown = -1;

    explicit Progress(pybind11::object given, std::int64_t work = 0)
        : callback(std::move(given)), total(work) {}
    bool wanted() const { return !callback.is_none(); }
    // With the GIL held; an exception the callback raises goes to the caller.
    void show(std::int64_t value) {
        if (wanted() && value != shown) {
            shown = value;
            callback(base + value, total);
        }
    }
};

template <typename Job>
auto interruptible(Job job, Progress* progress = nullptr)
    -> std::invoke_result_t<Job, const std::atomic<bool>*> {
    namespace py = pybind11;
    std::atomic<bool> cancel{false};
    std::invoke_result_t<Job, const std::atomic<bool>*> result;
    std::exception_ptr failure;
    bool interrupted = false;
    {
        const py::gil_scoped_release released;
        std::mutex mutex;
        std::condition_variable finishedSignal;
        bool finished = false;
        std::thread worker([&] {
            try {
                result = job(&cancel);
            } catch (...) {
                failure = std::current_exception();
            }
            const std::lock_guard<std::mutex> lock(mutex);
            finished = true;
            finishedSignal.notify_one();
        });
        std::unique_lock<std::mutex> lock(mutex);
        while (!finishedSignal.wait_for(lock, std::chrono::milliseconds(20),
                                        [&] { return finished; })) {
            lock.unlock();
            {
                const py::gil_scoped_acquire held;
                if (PyErr_CheckSignals() != 0) {
                    interrupted = true;
                    cancel = true;
                } else if (progress != nullptr) {
                    try {
                        progress->show(progress->done.load());
                    } catch (py::error_already_set& e) {
                        // Raised again once the call has stopped.
                        e.restore();
                        interrupted = true;
                        cancel = true;
                    }
                }
            }
            lock.lock();
            if (interrupted) {
                break;
            }
        }
        lock.unlock();
        worker.join();
    }
    if (interrupted) {
        throw py::error_already_set();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    if (progress != nullptr) {
        progress->show(progress->done.load());
    }
    return result;
}
