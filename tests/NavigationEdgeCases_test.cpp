// Time-seek progress at the edges: a header that counts no objects, and an
// interval of 0 milliseconds; the index writer's result on a session that
// has nowhere to write, and restore points on one that has nothing to read
// into.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "LayoutBytes.h"
#include "NumberedEvent.h"
#include "TestFiles.h"
#include "travik.h"
#include "travikfile.h"

namespace travik_test {
namespace {

// The steady clock in whole milliseconds, as the search reads it.
uint64_t NowMs() {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<uint64_t>(ns.count()) / 1000000u;
}

struct Progress {
    std::vector<float> values;
    std::vector<uint64_t> ticks;  // when each call came
};

// Records each call; the first lasts past the next millisecond tick, so the
// search calls again during its run and not only at its end.
int SlowFirstCall(void* userData, float value) {
    auto* progress = static_cast<Progress*>(userData);
    progress->ticks.push_back(NowMs());
    progress->values.push_back(value);
    if (progress->values.size() == 1) std::this_thread::sleep_for(std::chrono::milliseconds(3));
    return 0;
}

void WriteEvents(const std::string& path, uint32_t count) {
    HANDLE h = TRCreateFile(path.c_str(), TRAVIK_ACCESS_WRITE);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    for (uint32_t i = 0; i < count; ++i) {
        NumberedEvent event = MakeNumberedEvent(i, TRAVIK_TIME_ONE_NANS, 1000u * i);
        ASSERT_TRUE(TRWriteObject(h, &event.header.base));
    }
    ASSERT_TRUE(TRCloseHandle(h));
}

// Searches for a time later than every object; returns the calls made.
Progress SearchPastTheEnd(const std::string& path) {
    Progress progress;
    HANDLE h = TRCreateFile(path.c_str(), TRAVIK_ACCESS_READ);
    EXPECT_NE(h, TRAVIK_INVALID_HANDLE);
    if (h == TRAVIK_INVALID_HANDLE) return progress;
    EXPECT_EQ(TRSeekTime(h, UINT64_MAX, &progress, SlowFirstCall, 0), 0);
    TRCloseHandle(h);
    return progress;
}

TEST(SeekProgressEdges, HeaderCountingNoObjectsReportsZeroAtEveryCall) {
    ScratchFile file;
    WriteEvents(file.path(), 3000);
    Bytes bytes = ReadBytes(file.path());
    Put32(bytes, kObjectCountAt, 0);
    WriteBytes(file.path(), bytes);

    const Progress progress = SearchPastTheEnd(file.path());
    ASSERT_GE(progress.values.size(), 3u) << "start, during the search, end";
    for (const float value : progress.values) EXPECT_EQ(value, 0.0f);
}

// With an interval of 0 the callback comes at most once per millisecond
// tick: each call during the search falls in a later tick than the one
// before it. Only the closing call may share a tick.
TEST(SeekProgressEdges, IntervalZeroCallsAtMostOncePerMillisecondTick) {
    ScratchFile file;
    WriteEvents(file.path(), 100000);

    const Progress progress = SearchPastTheEnd(file.path());
    ASSERT_GE(progress.ticks.size(), 3u) << "start, during the search, end";
    for (size_t i = 1; i + 1 < progress.ticks.size(); ++i) {
        EXPECT_GT(progress.ticks[i], progress.ticks[i - 1]) << "call " << i;
    }
}

// Writing the index fails, and says so, where the session has no write
// buffer to put its objects in.
TEST(IndexWriteResult, SessionWithoutAWriteBufferReportsTheFailure) {
    auto session = std::make_unique<KTRFile>();
    session->writeIndexEnabled = 1;
    EXPECT_FALSE(session->WriteIndex());
}

// A reading session without its read buffer refuses every restore-point
// call and changes nothing: no point is set or dropped, and a move does not
// reach the stream (it has none).
TEST(RestorePointsWithoutAReadBuffer, AreRefusedAndChangeNothing) {
    auto session = std::make_unique<KTRFile>();
    session->accessMode = TRAVIK_ACCESS_READ;
    session->containerCache = new KDataCache(64);
    session->fileLengthAtOpening = 1000;
    session->restorePoints.push_back({0, 0});

    uint32_t id = 77;
    EXPECT_FALSE(session->SetRestorePoint(&id));
    EXPECT_EQ(id, 77u);
    EXPECT_FALSE(session->MoveToRestorePoint(0u));
    EXPECT_FALSE(session->MoveToRestorePoint(KTRPosition{0, 0}));
    EXPECT_FALSE(session->ClearAllRestorePoints());
    EXPECT_EQ(session->restorePoints.size(), 1u);
}

// With both buffers but no stream, a move within the file's length is
// refused before anything is sought.
TEST(RestorePointsWithoutAStream, MoveIsRefusedAndChangesNothing) {
    auto session = std::make_unique<KTRFile>();
    session->accessMode = TRAVIK_ACCESS_READ;
    session->readCache = new KDataCache(64);
    session->containerCache = new KDataCache(64);
    session->fileLengthAtOpening = 1000;
    session->restorePoints.push_back({0, 0});
    session->positionOfLastContainer = 144;

    EXPECT_FALSE(session->MoveToRestorePoint(0u));
    EXPECT_FALSE(session->MoveToRestorePoint(KTRPosition{0, 0}));
    EXPECT_EQ(session->positionOfLastContainer, 144u);
    EXPECT_EQ(session->restorePoints.size(), 1u);
}

}  // namespace
}  // namespace travik_test
