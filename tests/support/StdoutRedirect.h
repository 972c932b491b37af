#pragma once

#include <iostream>
#include <streambuf>

// Points std::cout at another buffer for the lifetime of the object.
class StdoutRedirect {
public:
    explicit StdoutRedirect(std::streambuf* to) : saved(std::cout.rdbuf(to)) {}
    ~StdoutRedirect() { std::cout.rdbuf(saved); }
    StdoutRedirect(const StdoutRedirect&) = delete;
    StdoutRedirect& operator=(const StdoutRedirect&) = delete;

private:
    std::streambuf* saved;
};
