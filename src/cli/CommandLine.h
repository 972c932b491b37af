#pragma once

#include "base/Shown.h"

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

// An argument in a command the user is told to run: quoted for the shell where it is printable
// ASCII (a quote as '\'', so that the line can be pasted), else as shownArgument shows it.
std::string shellArgument(const std::string& text);

// Flushes what a command wrote to standard output: 0, or 1 with the line "PROGRAM: cannot write
// to standard output" on `err` (a full disk, a closed pipe), so that no failure reads as done.
int flushedOutput(std::ostream& out, std::ostream& err, const std::string& program);

// Parses `args` (the program name left out) with `app`. On a usage error, its one-line
// description, naming the bad argument as shownArgument shows it.
std::optional<std::string> parseArguments(CLI::App& app, const std::vector<std::string>& args);
