#include "cli/AtomicFile.h"

#include "cli/CommandLine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

void writeFileAtomically(const std::string& path, const std::string& contents) {
    auto fail = [&](int error) {
        throw std::runtime_error("cannot write " + shownArgument(path) + ": " +
                                 std::strerror(error));
    };
    std::vector<char> name(path.begin(), path.end());
    const std::string suffix = ".tmp-XXXXXX";
    name.insert(name.end(), suffix.begin(), suffix.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        fail(errno);
    }
    struct Temporary {
        int fd;
        const char* name;
        bool kept = false;
        ~Temporary() {
            if (fd >= 0) {
                ::close(fd);
            }
            if (!kept) {
                ::unlink(name);
            }
        }
    } temporary{fd, name.data()};
    for (std::size_t done = 0; done < contents.size();) {
        const ssize_t wrote = ::write(fd, contents.data() + done, contents.size() - done);
        if (wrote < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail(errno);
        }
        done += static_cast<std::size_t>(wrote);
    }
    // The file is readable as a plot or a result, not private as mkstemp made it.
    if (::fchmod(fd, 0644) != 0 || ::fsync(fd) != 0) {
        fail(errno);
    }
    const int closing = ::close(temporary.fd);
    temporary.fd = -1;
    if (closing != 0) {
        fail(errno);
    }
    if (::rename(name.data(), path.c_str()) != 0) {
        fail(errno);
    }
    temporary.kept = true;
}
