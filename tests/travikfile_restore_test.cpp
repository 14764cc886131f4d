// Restore points: marks of the read position that a reader returns to.
#include <gtest/gtest.h>

#include <cstring>

#include "NumberedEvent.h"
#include "TestFiles.h"
#include "travik.h"
#include "travikfile.h"

namespace {

using travik_test::ScratchFile;

// 64 bytes, so that exactly 2048 of them fill one 131072-byte container.
using NumberedEvent = travik_test::NumberedEventOf<28>;
static_assert(sizeof(NumberedEvent) == 64, "test record layout");

constexpr uint32_t kEventsPerContainer = travik::kContainerData / sizeof(NumberedEvent);
// Three full containers and a fourth with 100 events, 3 * 2048 + 100 = 6244 in all, so the tests
// can cross container borders and also reach a partly filled last container.
constexpr uint32_t kEventCount = 3 * kEventsPerContainer + 100;
constexpr uint64_t kFirstContainer = travik::kFileHeaderSize;
// The distance from one container to the next holds only for stored data, so the one test that
// uses it does so under level 0.
constexpr uint64_t kStoredContainerLength = travik::kContainerHeaderSize + travik::kContainerData;

NumberedEvent MakeEvent(uint32_t sequence) {
    return travik_test::MakeNumberedEvent<28>(sequence, TRAVIK_TIME_ONE_NANS, sequence);
}

// An ASSERT leaves only the function it stands in: a failure in here is recorded, but the caller
// runs on.
void WriteEvents(const std::string& path, uint32_t compressionLevel) {
    HANDLE file = TRCreateFile(path.c_str(), TRAVIK_ACCESS_WRITE);
    ASSERT_NE(file, TRAVIK_INVALID_HANDLE);
    // Set before the first object, so that no event is written under another level.
    ASSERT_TRUE(TRSetWriteOptions(file, compressionLevel, 0));
    for (uint32_t i = 0; i < kEventCount; ++i) {
        NumberedEvent event = MakeEvent(i);
        ASSERT_TRUE(TRWriteObject(file, &event.header.base));
    }
    ASSERT_TRUE(TRCloseHandle(file));
}

class RestorePointTest : public ::testing::TestWithParam<uint32_t> {
protected:
    void SetUp() override {
        WriteEvents(path_.path(), GetParam());
        file_ = TRCreateFile(path_.c_str(), TRAVIK_ACCESS_READ);
        ASSERT_NE(file_, TRAVIK_INVALID_HANDLE);
    }
    void TearDown() override {
        if (file_ != TRAVIK_INVALID_HANDLE) TRCloseHandle(file_);
    }

    // Peeks and reads the next object; returns its sequence number or -1.
    int64_t ReadNext() {
        NumberedEvent event;
        // The peek fills in the header of the record that the read is then given, so the two must
        // run in this order on the same record. At the end of the data the peek fails and -1 comes
        // back.
        if (!TRPeekObject(file_, &event.header.base)) return -1;
        if (!TRReadObjectSecure(file_, &event.header.base, sizeof event)) return -1;
        return event.sequence;
    }
    void ReadSome(uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) ASSERT_GE(ReadNext(), 0);
    }
    uint32_t SetPoint() {
        // Starts as a value that no test expects as an id, so a failed call that stores nothing
        // cannot pass for point 0. The check below is an EXPECT because ASSERT cannot be used in a
        // function that returns a value.
        uint32_t id = 0xFFFFFFFFu;
        EXPECT_TRUE(TRSetRestorePoint(file_, &id));
        return id;
    }
    KTRFile* Session() { return static_cast<KTRFile*>(file_); }

    ScratchFile path_;
    HANDLE file_ = TRAVIK_INVALID_HANDLE;
};

INSTANTIATE_TEST_SUITE_P(StoredAndCompressed, RestorePointTest, ::testing::Values(0u, 6u));

TEST_P(RestorePointTest, PointSetRightAfterOpeningLeadsBackToTheFirstObject) {
    EXPECT_EQ(SetPoint(), 0u);
    // 2058 objects end in the second container, so the move has to go back to an earlier container
    // and not just to an earlier offset.
    ReadSome(kEventsPerContainer + 10);
    ASSERT_TRUE(TRMoveToRestorePoint(file_, 0));
    EXPECT_EQ(ReadNext(), 0);
    EXPECT_EQ(ReadNext(), 1);
}

TEST_P(RestorePointTest, MovingLeadsBackAsOftenAsAskedAndLeavesObjectsReadAlone) {
    ReadSome(1234);
    const uint32_t id = SetPoint();
    for (int round = 0; round < 3; ++round) {
        // The rounds read 1, 1001 and 2001 objects. The first stays in the container of event
        // 1234; the other two start at event 1235 and pass event 2048, so they return from the
        // next container.
        ReadSome(round * 1000 + 1);
        KTRFileStatistics_t before{};
        before.statisticsSize = sizeof before;
        ASSERT_TRUE(TRGetFileStatistics(file_, &before));
        ASSERT_TRUE(TRMoveToRestorePoint(file_, id));
        KTRFileStatistics_t after{};
        after.statisticsSize = sizeof after;
        ASSERT_TRUE(TRGetFileStatistics(file_, &after));
        // The statistic counts objects delivered, not the place in the file, so going back must
        // not lower it.
        EXPECT_EQ(after.objectsRead, before.objectsRead);
        EXPECT_EQ(ReadNext(), 1234);
    }
}

TEST_P(RestorePointTest, PeekThenSetFailsButReadOrSkipThenSetSucceeds) {
    // Number of the object the reader should deliver next. The read pass takes 0 and then 1 after
    // the move; the skip pass drops 2 and then reads 3.
    int64_t next = 0;
    for (const bool skip : {false, true}) {
        SCOPED_TRACE(skip ? "skip" : "read");
        NumberedEvent event;
        ASSERT_TRUE(TRPeekObject(file_, &event.header.base));
        // A value no call would store here, so that the check after the refused call shows the id
        // was left untouched.
        uint32_t id = 77;
        EXPECT_FALSE(TRSetRestorePoint(file_, &id));
        EXPECT_EQ(id, 77u);
        if (skip) {
            ASSERT_TRUE(TRSkipObject(file_, &event.header.base));
        } else {
            ASSERT_TRUE(TRReadObjectSecure(file_, &event.header.base, sizeof event));
        }
        ++next;
        ASSERT_TRUE(TRSetRestorePoint(file_, &id));
        ReadSome(500);
        ASSERT_TRUE(TRMoveToRestorePoint(file_, id));
        EXPECT_EQ(ReadNext(), next);
        ++next;
    }
}

TEST_P(RestorePointTest, IdsStartAgainAtZeroAfterClearing) {
    EXPECT_EQ(SetPoint(), 0u);
    ReadSome(10);
    EXPECT_EQ(SetPoint(), 1u);
    ReadSome(10);
    EXPECT_EQ(SetPoint(), 2u);
    ReadSome(10);

    // The three ids marked events 0, 10 and 20. Clearing does not move the reader, so the new
    // point 0 marks event 30, while the old ids 1 and 2 lie beyond the list.
    ASSERT_TRUE(TRClearAllRestorePoints(file_));
    EXPECT_EQ(SetPoint(), 0u);
    EXPECT_FALSE(TRMoveToRestorePoint(file_, 2));
    EXPECT_FALSE(TRMoveToRestorePoint(file_, 1));
    ReadSome(5);
    ASSERT_TRUE(TRMoveToRestorePoint(file_, 0));
    EXPECT_EQ(ReadNext(), 30);
}

TEST_P(RestorePointTest, IdEqualToTheCountFailsAndLeavesThePositionAsItWas) {
    SetPoint();
    ReadSome(3);
    SetPoint();
    // Two points exist, with ids 0 and 1, so 2 is the lowest id to be refused. By now 3 + 2048 =
    // 2051 objects are read, and the failed moves must leave event 2051 next.
    ReadSome(kEventsPerContainer);
    EXPECT_FALSE(TRMoveToRestorePoint(file_, 2));
    EXPECT_FALSE(TRMoveToRestorePoint(file_, 0xFFFFFFFFu));
    EXPECT_EQ(ReadNext(), kEventsPerContainer + 3);
}

TEST_P(RestorePointTest, PointAfterTheLastObjectOfAContainerLeadsToTheNextContainer) {
    // Takes events 0 to 2047, which empties the first container exactly. The point must then name
    // offset 0 of the second container, not the end of the first.
    ReadSome(kEventsPerContainer);
    const uint32_t id = SetPoint();
    if (GetParam() == 0) {
        // Stored containers have a length known in advance.
        const KTRPosition& point = Session()->restorePoints.at(id);
        EXPECT_EQ(point.containerPosition, kFirstContainer + kStoredContainerLength);
        EXPECT_EQ(point.containerOffset, 0u);
    }
    ReadSome(kEventsPerContainer / 2);
    ASSERT_TRUE(TRMoveToRestorePoint(file_, id));
    EXPECT_EQ(ReadNext(), kEventsPerContainer);
}

TEST_P(RestorePointTest, PointAtTheEndOfTheDataLeadsToTheEnd) {
    const uint32_t start = SetPoint();
    ReadSome(kEventCount);
    // Set with all 6244 events read. Going to the start in between makes the reader load the first
    // container again before it has to find the end.
    const uint32_t end = SetPoint();
    ASSERT_TRUE(TRMoveToRestorePoint(file_, start));
    EXPECT_EQ(ReadNext(), 0);
    ASSERT_TRUE(TRMoveToRestorePoint(file_, end));
    NumberedEvent event;
    EXPECT_FALSE(TRPeekObject(file_, &event.header.base));
}

TEST_P(RestorePointTest, NullIdIsRefused) {
    EXPECT_FALSE(TRSetRestorePoint(file_, nullptr));
    EXPECT_TRUE(Session()->restorePoints.empty());
}

// A session that cannot be read from refuses all three, even with a
// restore point slipped into its list.
TEST(RestorePointAccessTest, AllThreeFailInWriteAndModifyMode) {
    ScratchFile path;
    WriteEvents(path.path(), 0);
    for (const uint32_t access : {TRAVIK_ACCESS_WRITE, TRAVIK_ACCESS_MODIFY}) {
        SCOPED_TRACE(access);
        ScratchFile written;
        // Modify mode gets the file written above, while write mode gets a path of its own, so
        // that the file is still whole when modify mode opens it.
        const std::string& target = access == TRAVIK_ACCESS_WRITE ? written.path() : path.path();
        HANDLE file = TRCreateFile(target.c_str(), access);
        ASSERT_NE(file, TRAVIK_INVALID_HANDLE);
        uint32_t id = 0;
        EXPECT_FALSE(TRSetRestorePoint(file, &id));
        // With an empty list, id 0 would be refused for being out of range. The added entry leaves
        // the access mode as the reason, and its survival shows that the refused clear removed
        // nothing.
        static_cast<KTRFile*>(file)->restorePoints.push_back({kFirstContainer, 0});
        EXPECT_FALSE(TRMoveToRestorePoint(file, 0));
        EXPECT_FALSE(TRClearAllRestorePoints(file));
        EXPECT_EQ(static_cast<KTRFile*>(file)->restorePoints.size(), 1u);
        TRCloseHandle(file);
    }
}

}  // namespace
