#include "console/Console.h"

#include <iostream>

int main() {
    std::ios::sync_with_stdio(false);
    return runConsole(std::cin);
}
