// A recording in a forked child process: the tests that kill a writer or
// fill its disk run it there and learn through a pipe how far it got.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ObjectStreamSamples.h"
#include "travik.h"

namespace travik_test {

// Runs child in a forked process that reports to the parent through a pipe
// and leaves with _exit(result).
struct Child {
    pid_t pid = -1;
    int reports = -1;
};
template <typename Body>
Child Start(Body child) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        _exit(child(fds[1]));
    }
    close(fds[1]);
    return {pid, fds[0]};
}

inline void Report(int fd, uint32_t value) {
    if (write(fd, &value, sizeof value) != sizeof value) _exit(12);
}

// What the child reported and the parent has not read yet, up to its end.
inline std::vector<uint32_t> Reports(int fd) {
    std::vector<uint32_t> values;
    uint32_t value = 0;
    while (read(fd, &value, sizeof value) == sizeof value) values.push_back(value);
    return values;
}

inline int ExitCode(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The n-th object of a recording; its payload compresses only in part, so
// that containers stay large at every level.
inline Bytes Numbered(uint32_t n, uint32_t size) {
    return MakeObject(1, size, n, 32, TRAVIK_TIME_ONE_NANS, 1000ull * n);
}

// The child of a crash test: records numbered objects, flushes with
// TRFlushFileBuffers(3) every flushEvery of them and reports the objects
// written after each flush, until it is killed or has written maxObjects.
inline int RecordFlushing(const std::string& path, uint32_t level, uint32_t objectSize,
                          uint32_t flushEvery, uint32_t maxObjects, int reports) {
    HANDLE h = TRCreateFile(path.c_str(), TRAVIK_ACCESS_WRITE);
    if (h == TRAVIK_INVALID_HANDLE) return 10;
    TRSetWriteOptions(h, level, 0);
    for (uint32_t n = 0; n < maxObjects; ++n) {
        Bytes object = Numbered(n, objectSize);
        if (!TRWriteObject(h, AsHeader(object))) return 14;
        if ((n + 1) % flushEvery == 0) {
            if (!TRFlushFileBuffers(h, 3)) return 15;
            Report(reports, n + 1);
        }
    }
    TRCloseHandle(h);
    return 0;
}

}  // namespace travik_test
