#pragma once

#include <string>

// Replaces `path` with `contents` whole or not at all: written to a temporary file beside it,
// flushed to the disk, then renamed over it. Throws std::runtime_error ("cannot write 'path':
// reason") and leaves any earlier file as it was when a step fails.
void writeFileAtomically(const std::string& path, const std::string& contents);
