#pragma once

#include <regex>
#include <sstream>
#include <string>
#include <vector>

// The console's output with prompts removed and grids reduced to their title line: the
// sequence of things the user is told, which is what its reading rules decide.
inline std::vector<std::string> consoleEvents(const std::string& output) {
    static const std::regex prompt(
        R"(Enter a grid dimension \(start small=3, large=20\): |)"
        R"(Enter a row# and col# \(0 to -?\d+\)  to open in the \d+ by \d+ grid: |)"
        R"(Row Col\(0 to -?\d+\)\? )");
    static const std::regex kept(
        R"(printGrid\(\):\d+.*|openning .*|Row or .*|Row and .*|The grid .*|There is .*|Percolates!)");
    std::istringstream lines(std::regex_replace(output, prompt, ""));
    std::vector<std::string> result;
    for (std::string line; std::getline(lines, line);) {
        if (std::regex_match(line, kept)) {
            result.push_back(line.rfind("printGrid", 0) == 0 ? line.substr(0, line.find('(', 12))
                                                             : line);
        }
    }
    return result;
}

inline const std::string badDimensionLine =
    "The grid dimension must be a whole number from 0 to 46340. Please try again.";

inline std::string badPairLine(int upper) {
    return "Row and column must be whole numbers from 0 to " + std::to_string(upper) +
           ". Starting a new trial.";
}
