#include "explorer/StatsCommand.h"

#include <unistd.h>

#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    StatsEnvironment env(std::cout, std::cerr);
    env.errIsTerminal = ::isatty(STDERR_FILENO) == 1;
    env.hardwareThreads = stats::usableCpus();
    env.availableMemory = stats::availableMemory();
    env.threadOverhead = stats::threadOverhead();
    stats::Interrupt interrupt;
    stats::installInterruptHandlers(interrupt);
    env.interrupt = &interrupt;
    return runStatsCommand(args, env);
}
