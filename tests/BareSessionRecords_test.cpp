// Record, navigation, index, comment and metadata operations on a session
// that has no stream and no buffers (opening failed part-way, or a session
// built by hand): each refuses cleanly, or does what it does without the
// missing part, and leaves the session as it was.
#include <gtest/gtest.h>

#include <cwchar>
#include <memory>
#include <vector>

#include "BareSession.h"
#include "KDataCache.h"
#include "travik.h"
#include "travikfile.h"

namespace travik_test {
namespace {

constexpr uint32_t kCanMessage = 1;
constexpr uint32_t kEnvironmentString = 7;

// Builds a record with one byte of name and one byte of data, so both variable parts are
// non-empty. It stores the caller's pointers without copying what they point to, so both arrays
// must outlive the returned record.
KTREnvironmentVariable_t EnvironmentVariable(char* name, char* data) {
    KTREnvironmentVariable_t record;
    travik::InitLibraryRecord(record, kEnvironmentString);
    // This is the size of the struct in memory, with its two pointers but without the bytes they
    // point to.
    record.header.base.objectSize = sizeof record;
    record.nameLength = 1;
    record.dataLength = 1;
    record.name = name;
    record.data = reinterpret_cast<uint8_t*>(data);
    return record;
}

// The dynamic-object methods are called directly, not through the type table, so no size
// adjustment from a table row comes into play. The same record serves both calls, which is why its
// pointers are checked between them.
TEST(BareSessionRecords, VariableLengthRecordsNeedTheirBuffers) {
    for (const uint32_t mode : kEveryMode) {
        SCOPED_TRACE(mode);
        // A new session for each mode keeps one mode's leftovers from hiding or causing a failure
        // in the next.
        auto session = BareSession(mode);
        char name[] = "n";
        char data[] = "d";
        KTREnvironmentVariable_t record = EnvironmentVariable(name, data);
        EXPECT_FALSE(session->WriteDynamicObject(&record));
        // The host's pointers come back even when nothing could be written.
        EXPECT_EQ(record.name, name);
        EXPECT_EQ(record.data, reinterpret_cast<uint8_t*>(data));
        EXPECT_FALSE(session->ReadDynamicObject(&record));
        // A refused call must neither leave the scratch buffer claimed nor have allocated it.
        EXPECT_EQ(session->objectScratch.inUse, 0u);
        EXPECT_EQ(session->objectScratch.buffer, nullptr);
        // Write raises this counter only once the full length has gone in; with neither buffer nor
        // stream it returns false before that.
        EXPECT_EQ(session->statistics.uncompressedFileSize, 0u);
        EXPECT_EQ(session->statistics.objectsRead, 0u);
    }
}

TEST(BareSessionRecords, TimeSeekAndPeekFindNothing) {
    for (const uint32_t mode : kEveryMode) {
        SCOPED_TRACE(mode);
        auto session = BareSession(mode);
        int calls = 0;
        // The lambda captures nothing, so the counter has to reach it through the user pointer,
        // here the address of calls.
        const TRSeekTimeCallback count = [](void* user, float) {
            ++*static_cast<int*>(user);
            return 0;
        };
        EXPECT_EQ(session->SeekTime(0, &calls, count, 0), 0);
        // For a read session the number of callback calls is left open; in the other three modes,
        // 0 included, the callback must not run at all.
        if (mode != TRAVIK_ACCESS_READ) {
            EXPECT_EQ(calls, 0);
        }
        KTRCANMessage_t message;
        travik::InitLibraryRecord(message, kCanMessage);
        message.header.base.objectSize = sizeof message;
        // An arbitrary non-zero value: finding 7 again afterwards shows that the failed peek did
        // not write to its output.
        uint64_t time = 7;
        EXPECT_FALSE(session->PeekTimestamp(&message.header.base, &time));
        EXPECT_EQ(time, 7u);
        // A refused peek must leave nothing pending that a later read would take up.
        EXPECT_EQ(session->preReadPending, 0u);
        EXPECT_EQ(session->statistics.objectsRead, 0u);
    }
}

TEST(BareSessionRecords, RestorePointsWithoutAReadBufferAreRefused) {
    for (const uint32_t mode : kEveryMode) {
        SCOPED_TRACE(mode);
        auto session = BareSession(mode);
        uint32_t id = 9;
        EXPECT_FALSE(session->SetRestorePoint(&id));
        EXPECT_EQ(id, 9u);
        EXPECT_TRUE(session->restorePoints.empty());
        // Setting a point was just refused, so one is put in by hand. Id 0 then names an existing
        // entry, and the refusal below cannot be blamed on an unknown id.
        session->restorePoints.push_back({144, 0});
        EXPECT_FALSE(session->MoveToRestorePoint(0u));
        EXPECT_FALSE(session->MoveToRestorePoint(KTRPosition{144, 0}));
        EXPECT_FALSE(session->ClearAllRestorePoints());
        // The refused clearing must keep the list whole, not empty it and then report failure.
        EXPECT_EQ(session->restorePoints.size(), 1u);
        EXPECT_EQ(session->positionOfLastContainer, 0u);
    }
}

// A read buffer alone (no stream, no container buffer) reads nothing.
TEST(BareSessionRecords, ReadBufferWithoutStreamOrContainerBufferReadsNothing) {
    auto session = BareSession(TRAVIK_ACCESS_READ);
    session->readCache = new KDataCache(64);
    uint32_t id = 9;
    // Setting needs only the read buffer: the point is where reading stands.
    EXPECT_TRUE(session->SetRestorePoint(&id));
    // The first point gets id 0, its place in restorePoints, which replaces the 9 put in above.
    EXPECT_EQ(id, 0u);
    ASSERT_EQ(session->restorePoints.size(), 1u);
    EXPECT_EQ(session->restorePoints[0].containerPosition, 0u);
    EXPECT_EQ(session->restorePoints[0].containerOffset, 0u);
    // Id 0 is valid here and names position 0, 0, where reading already stands; going back is
    // refused all the same.
    EXPECT_FALSE(session->MoveToRestorePoint(0u));
    EXPECT_FALSE(session->MoveToRestorePoint(KTRPosition{144, 0}));
    EXPECT_EQ(session->SeekTime(0, nullptr, nullptr, 0), 0);
    KTRCANMessage_t message;
    travik::InitLibraryRecord(message, kCanMessage);
    message.header.base.objectSize = sizeof message;
    uint64_t time = 7;
    EXPECT_FALSE(session->PeekTimestamp(&message.header.base, &time));
    EXPECT_EQ(time, 7u);
    const TREnumMetadataCallback never = [](const char*, uint32_t, uint8_t, void*) { return 1; };
    EXPECT_FALSE(session->EnumAppMetadata(never, nullptr));
    EXPECT_EQ(session->positionOfLastContainer, 0u);
    EXPECT_EQ(session->statistics.objectsRead, 0u);
}

TEST(BareSessionRecords, IndexNeedsAWriteBufferOrAStoredIndex) {
    for (const uint32_t mode : kEveryMode) {
        SCOPED_TRACE(mode);
        auto session = BareSession(mode);
        // The starting value is taken from the session itself, so the test does not depend on what
        // the constructor chooses.
        const uint64_t countdown = session->indexCountdown;
        // The result of the call shows only in the session's fields: a time of 5 must not raise
        // maxTimeStamp, and no step of the countdown may be used up.
        session->CreateIndex(5, KTRPosition{144, 0});
        EXPECT_TRUE(session->index.empty());
        EXPECT_EQ(session->maxTimeStamp, 0u);
        EXPECT_EQ(session->indexCountdown, countdown);
        // A session that keeps no index has nothing to store.
        EXPECT_TRUE(session->WriteIndex());
        // With the flag set, the same call on the same session turns from success to failure, as
        // there is now an index to store and nowhere to put it.
        session->writeIndexEnabled = 1;
        EXPECT_FALSE(session->WriteIndex());
        EXPECT_FALSE(session->ReadIndex());
        EXPECT_TRUE(session->index.empty());
        EXPECT_TRUE(session->metadataPositions.empty());
        EXPECT_EQ(session->statistics.fileSize, 0u);
        EXPECT_EQ(session->positionOfLastContainer, 0u);
    }
}

TEST(BareSessionRecords, IndexSectionOutOfReachIsNotRead) {
    auto session = BareSession(TRAVIK_ACCESS_READ);
    session->fileHeader.apiNumber = 5010000;
    // A non-zero offset makes the header name a place for the index, which a session without a
    // stream cannot reach.
    session->fileHeader.indexOffset = 144;
    EXPECT_FALSE(session->ReadIndex());
    EXPECT_TRUE(session->index.empty());
    EXPECT_EQ(session->positionOfLastContainer, 0u);
}

TEST(BareSessionRecords, CommentAttributesLiveInMemory) {
    for (const uint32_t mode : kEveryMode) {
        SCOPED_TRACE(mode);
        auto session = BareSession(mode);
        uint32_t count = 9;
        // Asking for the count is enough to mark the comments as loaded, in each mode, and the 9
        // is overwritten with 0.
        EXPECT_TRUE(session->GetNumCommentAttributes(&count));
        EXPECT_EQ(count, 0u);
        EXPECT_TRUE(session->commentsLoaded);
        EXPECT_TRUE(session->SetCommentAttributeString(L"a", L"b"));
        wchar_t buffer[8] = {};
        uint32_t size = sizeof buffer;
        EXPECT_TRUE(session->GetCommentAttributeName(0, buffer, &size));
        // The size goes in as the buffer's capacity in bytes and comes back as the bytes used,
        // terminator included: two characters of four bytes each make 8.
        EXPECT_EQ(size, 8u);
        EXPECT_EQ(std::wcscmp(buffer, L"a"), 0);
        // The call for the name left 8 in size, so the full capacity is set again before the next
        // call.
        size = sizeof buffer;
        EXPECT_TRUE(session->GetCommentAttributeString(L"a", buffer, &size));
        EXPECT_EQ(std::wcscmp(buffer, L"b"), 0);
        // The attribute set above stays usable in memory, but storing it needs a stream.
        EXPECT_FALSE(session->WriteLoggingComment());
        EXPECT_EQ(session->statistics.fileSize, 0u);
    }
}

TEST(BareSessionRecords, CommentSectionOutOfReachLoadsNothing) {
    auto session = BareSession(TRAVIK_ACCESS_READ);
    session->fileHeader.apiNumber = 5010000;
    session->fileHeader.indexOffset = 144;
    session->fileHeader.commentSize = 64;
    EXPECT_FALSE(session->ReadLoggingComment());
    // The flag is set even though reading failed, and the map stays empty.
    EXPECT_TRUE(session->commentsLoaded);
    EXPECT_TRUE(session->commentAttributes.empty());
}

TEST(BareSessionRecords, MetadataNeedsItsBuffers) {
    for (const uint32_t mode : kEveryMode) {
        SCOPED_TRACE(mode);
        auto session = BareSession(mode);
        const char data[3] = {1, 2, 3};
        EXPECT_FALSE(session->WriteAppMetadata(data, sizeof data, 1));
        EXPECT_TRUE(session->metadataPositions.empty());
        // The record starts with one byte and the type with 9 to tell the two outputs apart: a
        // failed read empties the record but leaves the type alone.
        std::vector<uint8_t> record{1};
        uint8_t type = 9;
        EXPECT_FALSE(session->ReadAppMetadata(record, type));
        EXPECT_TRUE(record.empty());
        EXPECT_EQ(type, 9u);
        int calls = 0;
        const TREnumMetadataCallback count = [](const char*, uint32_t, uint8_t, void* user) {
            ++*static_cast<int*>(user);
            // As the callback returns 1 and the count still ends at 0, the enumeration was refused
            // before its first record.
            return 1;
        };
        EXPECT_FALSE(session->EnumAppMetadata(count, &calls));
        EXPECT_EQ(calls, 0);
        EXPECT_EQ(session->statistics.objectsRead, 0u);
    }
}

}  // namespace
}  // namespace travik_test
