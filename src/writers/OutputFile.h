#pragma once

#include <string>
#include <utility>
#include <vector>

// Files the command writes (--save, --plot, --output) are replaced whole or not at all: the text
// goes to a temporary file beside the target, is flushed to the disk and then renamed over it,
// so a full disk, a file system gone read-only or a killed run leaves the earlier file as it
// was. A target that exists and is not a regular file (a device, a pipe) is written in place.
// A symbolic link's target is replaced (the link stays), an existing file keeps its mode (and
// its owner and group where the process may set them), and the temporary files a killed run
// left beside the target are removed when the next run checks it.
namespace stats {

// Whether two names stand for one regular file, as written through links, or one still to be
// made in one directory: two outputs given one file would leave only the last one written.
// Devices and pipes are never the same file (two outputs to /dev/null are no loss).
bool sameFile(const std::string& a, const std::string& b);

// For the first two of `outputs` (an option and its file, empty where not given) that name one
// file, the line that refuses them; empty if no two do.
std::string oneFileTwice(const std::vector<std::pair<std::string, std::string>>& outputs);

// Throws RunError unless `file` could be written: its directory takes a new file, or it opens
// for writing. Nothing is left behind and an existing file is untouched.
void checkWritable(const std::string& file);

// Replaces `file` with `text`; throws RunError naming the file and the reason.
void replaceFile(const std::string& file, const std::string& text);

}  // namespace stats
