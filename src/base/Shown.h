#pragma once

#include <string>

// Text from outside (an argument, a file's line) as it may be shown on a terminal, quoted:
// printable ASCII kept, every other byte as \xNN, at most 64 bytes. Raw input bytes are never
// echoed back.
std::string shownArgument(const std::string& text);
