#pragma once

#include "StdoutRedirect.h"

#include <sstream>
#include <string>

// Redirects std::cout into a string for the lifetime of the object.
class CaptureStdout {
public:
    // What has been written so far; the buffer is emptied.
    std::string take() {
        std::string text = buffer.str();
        buffer.str("");
        return text;
    }

private:
    std::ostringstream buffer;
    StdoutRedirect redirect{buffer.rdbuf()};
};
