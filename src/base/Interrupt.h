#pragma once

#include <atomic>

// SIGINT and SIGTERM as a request to stop: no new trials start, the running ones are dropped,
// and the command keeps what it has (a checkpoint with --save) before it exits with 128 plus
// the signal's number. A second signal ends the process at once.
namespace stats {

struct Interrupt {
    std::atomic<bool> watched{false};  // while unset, a signal ends the process as by default
    std::atomic<bool> requested{false};
    std::atomic<int> signal{0};  // the first signal's number
};

// Points both signals' handlers at `interrupt`, which must outlive the process's use of them.
void installInterruptHandlers(Interrupt& interrupt);

}  // namespace stats
