// A recording in a forked child process: the tests that kill a writer or
// fill its disk run it there and learn through a pipe how far it got.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "LayoutBytes.h"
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
    return MakeObject(1, size, n, kObjectHeaderSize, TRAVIK_TIME_ONE_NANS, 1000ull * n);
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

// A recording in a child process that holds its file open halfway: it
// writes objects/2 + 1 numbered objects, commits them, and waits until
// Finish() lets it write the rest and close the file.
class PausedRecording {
public:
    PausedRecording(const std::string& path, uint32_t objects) {
        if (pipe(go_) != 0) return;
        child_ = Start([&](int reports) {
            close(go_[1]);
            HANDLE file = TRCreateFile(path.c_str(), TRAVIK_ACCESS_WRITE);
            if (file == TRAVIK_INVALID_HANDLE) return 10;
            for (uint32_t n = 0; n < objects; ++n) {
                Bytes object = Numbered(n, 48);
                if (!TRWriteObject(file, AsHeader(object))) return 11;
                if (n != objects / 2) continue;
                if (!TRFlushFileBuffers(file, 3)) return 12;
                Report(reports, n);
                char byte;
                if (read(go_[0], &byte, 1) != 1) return 13;
            }
            return TRCloseHandle(file) ? 0 : 14;
        });
        close(go_[0]);
        uint32_t reported = 0;
        paused_ = read(child_.reports, &reported, sizeof reported) == sizeof reported;
    }
    PausedRecording(const PausedRecording&) = delete;
    PausedRecording& operator=(const PausedRecording&) = delete;
    ~PausedRecording() { Finish(); }

    // True once the child holds the file open, its first half committed.
    bool paused() const { return paused_; }
    // Lets the child complete the file; its exit code, 0 when it did.
    int Finish() {
        if (child_.pid < 0) return -1;
        // A child that has ended already needs no byte.
        [[maybe_unused]] const bool resumed = write(go_[1], "g", 1) == 1;
        close(go_[1]);
        close(child_.reports);
        const int code = ExitCode(child_.pid);
        child_.pid = -1;
        return code;
    }

private:
    int go_[2] = {-1, -1};
    Child child_;
    bool paused_ = false;
};

}  // namespace travik_test
