#pragma once

#include <atomic>

// SIGINT, SIGTERM, SIGHUP (the terminal gone) and SIGUSR1 (what a batch scheduler sends before
// a job's time runs out) as a request to stop: no new trials start, the running ones are
// dropped, and the command keeps what it has (a checkpoint with --save) before it exits with 128
// plus the signal's number (130, 143, 129 and 138 on Linux). A second signal ends the process
// at once.
namespace stats {

struct Interrupt {
    std::atomic<bool> watched{false};  // while unset, a signal ends the process as by default
    std::atomic<bool> requested{false};
    std::atomic<int> signal{0};  // the first signal's number
};

// Points the four signals' handlers at `interrupt`, which must outlive the process's use of them.
void installInterruptHandlers(Interrupt& interrupt);

// "SIGINT", "SIGTERM", "SIGHUP" or "SIGUSR1", for the lines that say what stopped a run.
const char* interruptName(int signal);

}  // namespace stats
