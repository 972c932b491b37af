#include "writers/OutputFile.h"

#include "base/Errors.h"
#include "cli/CommandLine.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <tuple>
#include <vector>

namespace stats {

namespace {

[[noreturn]] void fail(const std::string& file, int error) {
    throw RunError("cannot write " + shownArgument(file) + ": " + std::strerror(error));
}

// Closes on every path out.
struct Descriptor {
    explicit Descriptor(int descriptor) : fd(descriptor) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    // Closes now, as the result of close counts for a file being written.
    int release() {
        const int status = ::close(fd);
        fd = -1;
        return status;
    }
    int fd;
};

std::string directoryOf(const std::string& file) {
    const std::size_t slash = file.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : file.substr(0, slash);
}

std::string baseOf(const std::string& file) {
    const std::size_t slash = file.rfind('/');
    return slash == std::string::npos ? file : file.substr(slash + 1);
}

// The file a name stands for: through every symbolic link (each relative to its own
// directory), so that writing a link replaces its target and the link stays. A name that is
// not a link, or a dangling link's missing end, is itself.
std::string resolved(std::string file) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat status {};
        if (::lstat(file.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            return file;
        }
        std::vector<char> target(static_cast<std::size_t>(status.st_size) + 256);
        const ssize_t length = ::readlink(file.c_str(), target.data(), target.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) {
            return file;
        }
        std::string next(target.data(), static_cast<std::size_t>(length));
        if (next.front() != '/') {
            const std::size_t slash = file.rfind('/');
            if (slash != std::string::npos) {
                next.insert(0, file, 0, slash + 1);
            }
        }
        file = next;
    }
    return file;
}

// Whether `file` exists and is something other than a regular file.
bool isSpecial(const std::string& file) {
    struct stat status {};
    return ::stat(file.c_str(), &status) == 0 && !S_ISREG(status.st_mode);
}

// Returns 0, or the errno of the first write that failed.
int writeAll(int fd, const std::string& text) {
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return errno;
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    return 0;
}

// A new temporary file beside `file`, its name in `name`, or -1 with errno set.
int temporaryBeside(const std::string& file, std::string& name) {
    const std::string directory = directoryOf(file);
    std::string pattern =
        (directory == "/" ? "" : directory) + "/." + baseOf(file) + ".partial-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const int fd = ::mkstemp(buffer.data());
    name.assign(buffer.data());
    return fd;
}

// Removes what a run killed while writing `file` left: its temporary files, named as
// temporaryBeside names them.
void removeLeftovers(const std::string& file) {
    const std::string directory = directoryOf(file);
    const std::string prefix = "." + baseOf(file) + ".partial-";
    std::unique_ptr<DIR, int (*)(DIR*)> entries(::opendir(directory.c_str()), ::closedir);
    if (!entries) {
        return;
    }
    while (const dirent* entry = ::readdir(entries.get())) {
        const std::string name = entry->d_name;
        if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0) {
            (void)::unlink(((directory == "/" ? "" : directory) + "/" + name).c_str());
        }
    }
}

void writeInPlace(const std::string& file, const std::string& text) {
    Descriptor out(::open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    if (out.fd < 0) {
        fail(file, errno);
    }
    if (const int error = writeAll(out.fd, text)) {
        fail(file, error);
    }
    if (out.release() != 0) {
        fail(file, errno);
    }
}

}  // namespace

bool sameFile(const std::string& a, const std::string& b) {
    const std::string first = resolved(a);
    const std::string second = resolved(b);
    if (isSpecial(first) || isSpecial(second)) {
        return false;
    }
    // A file that exists is known by its device and inode; one still to be made by its name in
    // its directory, known the same way.
    auto identity = [](const std::string& file) {
        struct stat status {};
        if (::stat(file.c_str(), &status) == 0) {
            return std::tuple{status.st_dev, status.st_ino, std::string()};
        }
        if (::stat(directoryOf(file).c_str(), &status) == 0) {
            return std::tuple{status.st_dev, status.st_ino, baseOf(file)};
        }
        return std::tuple{dev_t{}, ino_t{}, file};
    };
    return identity(first) == identity(second);
}

std::string oneFileTwice(const std::vector<std::pair<std::string, std::string>>& outputs) {
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        for (std::size_t j = i + 1; j < outputs.size(); ++j) {
            const auto& [one, a] = outputs[i];
            const auto& [other, b] = outputs[j];
            if (!a.empty() && !b.empty() && sameFile(a, b)) {
                std::string line = one;
                line += " and " + other + " name one file, " + shownArgument(b);
                return line + ": each needs a file of its own";
            }
        }
    }
    return "";
}

void checkWritable(const std::string& file) {
    const std::string target = resolved(file);
    struct stat status {};
    if (::stat(target.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        fail(file, EISDIR);  // a file cannot replace it
    }
    if (isSpecial(target)) {
        Descriptor out(::open(target.c_str(), O_WRONLY | O_CLOEXEC));
        if (out.fd < 0) {
            fail(file, errno);
        }
        return;
    }
    removeLeftovers(target);
    std::string temporary;
    Descriptor probe(temporaryBeside(target, temporary));
    if (probe.fd < 0) {
        fail(file, errno);
    }
    ::unlink(temporary.c_str());
}

void replaceFile(const std::string& file, const std::string& text) {
    const std::string target = resolved(file);
    if (isSpecial(target)) {
        writeInPlace(target, text);
        return;
    }
    std::string temporary;
    Descriptor out(temporaryBeside(target, temporary));
    if (out.fd < 0) {
        fail(file, errno);
    }
    // An existing file keeps its mode, and its owner and group where the process may set them;
    // a new one is as the process would create it, not mkstemp's owner-only mode.
    struct stat earlier {};
    mode_t mode = 0;
    if (::stat(target.c_str(), &earlier) == 0) {
        mode = earlier.st_mode & 07777;
        if (::fchown(out.fd, earlier.st_uid, earlier.st_gid) != 0) {
            (void)::fchown(out.fd, static_cast<uid_t>(-1), earlier.st_gid);
        }
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    int error = ::fchmod(out.fd, mode) != 0 ? errno : 0;
    if (error == 0) {
        error = writeAll(out.fd, text);
    }
    if (error == 0 && ::fsync(out.fd) != 0) {
        error = errno;
    }
    if (error == 0 && out.release() != 0) {
        error = errno;
    }
    if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlink(temporary.c_str());
        fail(file, error);
    }
    // The rename itself is durable once the directory is flushed too.
    Descriptor directory(::open(directoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.fd >= 0) {
        ::fsync(directory.fd);
    }
}

}  // namespace stats
