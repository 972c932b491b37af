#pragma once

// Runs a long call on a thread of its own while the caller's, without the GIL, looks for Ctrl-C
// (and any other signal Python wants raised) fifty times a second. On one, the call is asked to
// stop through its cancel flag, and the signal's exception is raised once it has.
#include <pybind11/pybind11.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <type_traits>

template <typename Job>
auto interruptible(Job job) -> std::invoke_result_t<Job, const std::atomic<bool>*> {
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
    return result;
}
