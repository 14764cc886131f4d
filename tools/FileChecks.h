// Why a file given on the command line cannot be used, named for the user
// before the library or a stream would only say that it failed.
#pragma once

#include <string>

namespace travik_cli {

// Fails (status 1) when `path` is missing, cannot be read (permission) or is
// a directory, with a message for each.
void RequireReadable(const std::string& path);

// True when a writing or modifying session of the library, in this process
// or another, holds the file's lock.
bool BeingWritten(const std::string& path);

}  // namespace travik_cli
