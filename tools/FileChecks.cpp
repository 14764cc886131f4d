/*
 * Probes a path with plain system calls before it is used, either to stop with a reason or to
 * learn whether an exclusive lock is held.
 */
#include "FileChecks.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Cli.h"

namespace travik_cli {

void RequireReadable(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) Fail(path, std::string("cannot open: ") + std::strerror(errno));
    if (S_ISDIR(status.st_mode)) Fail(path, "is a directory, not a file");
    // Tests the read permission, which stat does not; O_NONBLOCK keeps a FIFO without a writer
    // from blocking the call.
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) Fail(path, std::string("cannot open: ") + std::strerror(errno));
    close(descriptor);
}

bool BeingWritten(const std::string& path) {
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    // A file that cannot be opened is reported as not locked.
    if (descriptor < 0) return false;
    // A shared lock is enough to find an exclusive one, and is dropped at once.
    const bool locked = flock(descriptor, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(descriptor);
    return locked;
}

}  // namespace travik_cli
