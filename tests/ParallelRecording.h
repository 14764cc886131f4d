// What the tests of compression on worker threads share: the environment
// variable that asks for workers, set for a scope, and a recording that
// meets every way a container comes about.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "LayoutBytes.h"
#include "travik.h"

namespace travik_test {

// TRAVIK_THREADS set to value (null: unset) while the object lives; the
// value before is put back.
class WorkerThreads {
public:
    explicit WorkerThreads(const char* value) {
        const char* before = std::getenv("TRAVIK_THREADS");
        wasSet_ = before != nullptr;
        if (wasSet_) before_ = before;
        if (value) {
            setenv("TRAVIK_THREADS", value, 1);
        } else {
            unsetenv("TRAVIK_THREADS");
        }
    }
    ~WorkerThreads() {
        if (wasSet_) {
            setenv("TRAVIK_THREADS", before_.c_str(), 1);
        } else {
            unsetenv("TRAVIK_THREADS");
        }
    }
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;

private:
    bool wasSet_ = false;
    std::string before_;
};

// Writes a recording of some 30 containers at the level: small objects
// that fill buffers and run across their ends, objects longer than two
// buffers, every kind of flush, a stretch stored at level 0, metadata
// records, comment attributes and an index of some 45 entries. Returns the
// result of every call, closing last.
inline std::vector<int> WriteBusyRecording(HANDLE h, uint32_t level) {
    std::vector<int> results;
    results.push_back(TRSetWriteOptions(h, level, 0));
    const SYSTEMTIME start{2026, 12, 6, 26, 1, 2, 3, 456};
    results.push_back(TRSetMeasurementStartTime(h, &start));
    results.push_back(TRSetCommentAttributeString(h, L"vehicle", L"test bench 3"));
    const std::string record(5000, 'm');
    for (uint32_t n = 0; n < 45000; ++n) {
        Bytes object = MakeObject(1 + n % 3, 40 + n % 29, n, kObjectHeaderSize, TRAVIK_TIME_ONE_NANS, 1000ull * n);
        // Some of them get an index entry, which waits for the container
        // they begin in.
        if (n % 9009 == 5004) {
            object = MakeObject(200, 300000 + n, n, kObjectHeaderSize, TRAVIK_TIME_ONE_NANS, 1000ull * n);
        }
        results.push_back(TRWriteObject(h, AsHeader(object)));
        if (n % 7000 == 6999) results.push_back(TRFlushFileBuffers(h, 1 + n / 7000 % 3));
        if (n % 11000 == 10999) results.push_back(TRFlushFileBuffers(h, 0));
        if (n % 13000 == 600) results.push_back(TRWriteMetadata(h, record.data(), 5000, 3));
        if (n == 20000) results.push_back(TRSetWriteOptions(h, 0, 0));
        if (n == 24000) results.push_back(TRSetWriteOptions(h, level, 0));
    }
    results.push_back(TRSetCommentAttributeString(h, L"driver", L"nobody"));
    results.push_back(TRCloseHandle(h));
    return results;
}

// The same into a file created at path; the create call's success first.
inline std::vector<int> WriteBusyRecording(const std::string& path, uint32_t level) {
    HANDLE h = TRCreateFile(path.c_str(), TRAVIK_ACCESS_WRITE);
    if (h == TRAVIK_INVALID_HANDLE) return {0};
    std::vector<int> results{1};
    for (int result : WriteBusyRecording(h, level)) results.push_back(result);
    return results;
}

}  // namespace travik_test
