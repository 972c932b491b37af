#include "base/Interrupt.h"

#include <csignal>
#include <initializer_list>

namespace stats {

namespace {

Interrupt* target = nullptr;

extern "C" void onSignal(int signal) {
    if (!target->watched || target->requested) {
        // Nothing watches for it, or it is the second: end now, by that signal, as if no handler
        // were installed.
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    target->signal = signal;  // before the request, so whoever sees it finds the signal
    target->requested = true;
}

}  // namespace

void installInterruptHandlers(Interrupt& interrupt) {
    static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
                  "set from a signal handler");
    target = &interrupt;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGUSR1}) {
        sigaction(signal, &action, nullptr);
    }
}

const char* interruptName(int signal) {
    switch (signal) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    case SIGUSR1:
        return "SIGUSR1";
    default:
        return "a signal";
    }
}

}  // namespace stats
