// The real console fed hostile input through a pipe: it must answer with its lines, go on
// serving the valid input that follows, exit with 0, and keep its memory bounded.

#include "ConsoleEvents.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

// A run of `count` copies of `text`, so that large inputs are streamed, never held.
struct Piece {
    std::string text;
    std::size_t count = 1;
};

struct ChildRun {
    int exitStatus = -1;
    long peakKilobytes = 0;
    std::string output;
};

void writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;  // the console has gone; its exit status tells the rest
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

void feed(int fd, const std::vector<Piece>& input) {
    std::string block;
    for (const Piece& piece : input) {
        std::size_t left = piece.count;
        while (left > 0) {
            const std::size_t copies =
                std::min(left, std::max<std::size_t>(1, 65536 / piece.text.size()));
            block.clear();
            for (std::size_t i = 0; i < copies; ++i) {
                block += piece.text;
            }
            writeAll(fd, block.data(), block.size());
            left -= copies;
        }
    }
    ::close(fd);
}

ChildRun runChild(const std::vector<Piece>& input) {
    int toChild[2];
    int fromChild[2];
    if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0) {
        ADD_FAILURE() << "pipe";
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    for (const int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]}) {
        posix_spawn_file_actions_addclose(&actions, fd);
    }
    char program[] = PERCOLATION_CONSOLE;
    char* argv[] = {program, nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    if (spawned != 0) {
        ::close(toChild[1]);
        ::close(fromChild[0]);
        ADD_FAILURE() << "cannot start " << program;
        return {};
    }

    std::thread writer(feed, toChild[1], std::cref(input));
    ChildRun run;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fromChild[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        run.output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fromChild[0]);
    writer.join();

    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.peakKilobytes = usage.ru_maxrss;
    return run;
}

const std::vector<std::string> oneCellTrial = {"printGrid():1", "openning row = 0, col = 0",
                                               "printGrid():1", "Percolates!"};

std::vector<std::string> then(std::vector<std::string> first,
                              const std::vector<std::string>& rest) {
    first.insert(first.end(), rest.begin(), rest.end());
    return first;
}

TEST(ConsoleProcess, HostileInputIsAnsweredAndTheRestServed) {
    std::string binary;
    for (int b = 0; b < 256; ++b) {
        const bool space = b == ' ' || (b >= '\t' && b <= '\r');
        const bool numeric = (b >= '0' && b <= '9') || b == '+' || b == '-';
        if (!space && !numeric) {
            binary += static_cast<char>(b);
        }
    }
    struct Case {
        const char* name;
        std::vector<Piece> input;
        std::vector<std::string> events;
    };
    const std::vector<Case> cases = {
        {"100 MB of digits for a dimension",
         {{"7", 100'000'000}, {"\n1 0 0\n"}},
         then({badDimensionLine}, oneCellTrial)},
        {"100 MB of digits for a row",
         {{"2\n"}, {"7", 100'000'000}, {" 1 0 0\n"}},
         then({"printGrid():2", badPairLine(1)}, oneCellTrial)},
        {"a 10 MB word",
         {{"z", 10'000'000}, {"\n1 0 0\n"}},
         then({badDimensionLine}, oneCellTrial)},
        {"binary bytes without spaces",
         {{binary, 4000}, {"\n1 0 0\n"}},
         then({badDimensionLine}, oneCellTrial)},
        {"signs, suffixes and hexadecimal",
         {{"- +1 -0 +0 2 12abc 0x10 1 0 0"}},
         {badDimensionLine, "printGrid():1", "openning row = 0, col = 0", "printGrid():1",
          "Percolates!", "printGrid():2", badPairLine(1), "printGrid():0", badPairLine(-1),
          "printGrid():1", "openning row = 0, col = 0", "printGrid():1", "Percolates!"}},
        {"dimensions at and past the limits",
         {{"46341 2147483647 2147483648 -2147483649 1 0 0"}},
         then({badDimensionLine, badDimensionLine, badDimensionLine, badDimensionLine},
              oneCellTrial)},
        {"end of input inside a pair", {{"2 1"}}, {"printGrid():2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ChildRun run = runChild(c.input);
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(consoleEvents(run.output), c.events);
        ASSERT_FALSE(run.output.empty());
        EXPECT_EQ(run.output.back(), '\n');
#ifndef PERCOLATION_SANITIZED  // sanitizers' shadow memory says nothing about the program's
        EXPECT_LT(run.peakKilobytes, 50 * 1024);
#endif
    }
}

}  // namespace
