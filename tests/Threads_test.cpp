// Sessions are independent: 16 threads, each with sessions of its own, write
// files and read them (and one file that all of them share) at the same
// time. Run under the tsan preset, this also shows that no two sessions
// share state unguarded.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "LayoutBytes.h"
#include "SampleRecording.h"
#include "TestFiles.h"
#include "travik.h"

namespace travik_test {
namespace {

constexpr int kThreads = 16;
constexpr uint32_t kObjects = 10000;

Bytes ThreadObject(int thread, uint32_t n) {
    return MakeObject(1 + n % 3, 40 + n % 29, thread * 100000 + n, kObjectHeaderSize,
                      TRAVIK_TIME_ONE_NANS, 1000ull * n);
}

// Writes a file of the thread's own objects, reads it back in full and after
// a time seek, and reads the shared sample; returns what went wrong.
std::string WriteAndRead(int thread, const std::string& path, const std::string& shared,
                         const SampleRecording& sample) {
    HANDLE h = TRCreateFile(path.c_str(), TRAVIK_ACCESS_WRITE);
    if (h == TRAVIK_INVALID_HANDLE) return "not created";
    TRSetWriteOptions(h, thread % 10, 0);
    const std::wstring value = L"thread " + std::to_wstring(thread);
    TRSetCommentAttributeString(h, L"writer", value.c_str());
    for (uint32_t n = 0; n < kObjects; ++n) {
        Bytes object = ThreadObject(thread, n);
        if (!TRWriteObject(h, AsHeader(object))) return "write " + std::to_string(n);
        if (n % 500 == 499) TRFlushFileBuffers(h, 1);
    }
    if (!TRCloseHandle(h)) return "close";

    HANDLE own = TRCreateFile(path.c_str(), TRAVIK_ACCESS_READ);
    HANDLE other = TRCreateFile(shared.c_str(), TRAVIK_ACCESS_READ);
    if (own == TRAVIK_INVALID_HANDLE || other == TRAVIK_INVALID_HANDLE) return "not opened";
    std::string failure;
    const std::vector<Bytes> objects = ReadAllObjects(own);
    if (objects.size() != kObjects) failure = "read " + std::to_string(objects.size());
    for (uint32_t n = 0; n < objects.size() && failure.empty(); ++n) {
        if (objects[n] != ThreadObject(thread, n)) failure = "object " + std::to_string(n);
    }
    if (failure.empty()) {
        // The seek must find object 2500 and hand over the rest of the file.
        if (TRSeekTime(own, 1000ull * 2500, nullptr, nullptr, 0) != 1) {
            failure = "seek";
        } else {
            const std::vector<Bytes> rest = ReadAllObjects(own);
            if (rest.size() != kObjects - 2500 || rest.front() != ThreadObject(thread, 2500)) {
                failure = "read after seek";
            }
        }
    }
    wchar_t written[32];
    uint32_t size = sizeof written;
    if (failure.empty() &&
        (!TRGetCommentAttributeString(own, L"writer", written, &size) || value != written)) {
        failure = "attribute";
    }
    if (failure.empty() && ReadObjectImages(other, 10000) != sample.objects) failure = "shared";
    TRCloseHandle(own);
    TRCloseHandle(other);
    return failure;
}

TEST(ThreadsTest, SixteenSessionsWriteAndReadAtOnce) {
    ScratchFile shared("shared.tlog");
    const SampleRecording sample = WriteSampleRecording(shared.path(), 6);
    ASSERT_FALSE(sample.objects.empty());
    std::vector<std::unique_ptr<ScratchFile>> paths;
    for (int i = 0; i < kThreads; ++i) paths.push_back(std::make_unique<ScratchFile>());
    std::vector<std::string> failures(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back(
            [&, i] { failures[i] = WriteAndRead(i, paths[i]->path(), shared.path(), sample); });
    }
    for (std::thread& thread : threads) thread.join();
    for (int i = 0; i < kThreads; ++i) EXPECT_EQ(failures[i], "") << "thread " << i;
}

}  // namespace
}  // namespace travik_test
