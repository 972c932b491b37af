#include "base/Interrupt.h"
#include "explorer/GraphCommand.h"

#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    stats::Interrupt interrupt;
    stats::installInterruptHandlers(interrupt);
    return runGraphCommand(args, std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1, &interrupt);
}
