#pragma once

#include <iostream>
#include <sstream>
#include <string>

// Redirects std::cout into a string for the lifetime of the object.
class CaptureStdout {
public:
    CaptureStdout() : saved(std::cout.rdbuf(buffer.rdbuf())) {}
    ~CaptureStdout() { std::cout.rdbuf(saved); }
    CaptureStdout(const CaptureStdout&) = delete;
    CaptureStdout& operator=(const CaptureStdout&) = delete;

    // What has been written so far; the buffer is emptied.
    std::string take() {
        std::string text = buffer.str();
        buffer.str("");
        return text;
    }

private:
    std::ostringstream buffer;
    std::streambuf* saved;
};
