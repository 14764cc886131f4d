// Navigation details that the suites of the time seek, the restore points and
// the index leave open: the time fields a search takes, the closing progress
// call, the held object under timestamp peeks and restore points, the
// library's own object type met among the host's objects, the header fields
// of the stored index objects and the lists a modifying session leaves alone.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "LayoutBytes.h"
#include "NumberedEvent.h"
#include "ReadSession.h"
#include "TestFiles.h"
#include "travik.h"
#include "travikfile.h"

namespace travik_test {
namespace {

// Event n carries n microseconds.
NumberedEvent Event(uint32_t n, uint16_t version = 1, uint32_t type = 1) {
    NumberedEvent event = MakeNumberedEvent(n, TRAVIK_TIME_ONE_NANS, 1000ull * n);
    event.header.base.headerVersion = version;
    event.header.base.objectType = type;
    return event;
}

void WriteEvents(const std::string& path, std::vector<NumberedEvent> events) {
    HANDLE file = TRCreateFile(path.c_str(), TRAVIK_ACCESS_WRITE);
    ASSERT_NE(file, TRAVIK_INVALID_HANDLE);
    for (NumberedEvent& event : events) ASSERT_TRUE(TRWriteObject(file, &event.header.base));
    ASSERT_TRUE(TRCloseHandle(file));
}

// The sequence number of the next object whatever its type (the metadata
// type among them); -1 when none can be read.
int64_t ReadAnyNext(ReadSession& reader) {
    NumberedEvent event;
    if (!TRPeekObject(reader.handle(), &event.header.base)) return -1;
    if (!TRReadObjectSecure(reader.handle(), &event.header.base, sizeof event)) return -1;
    return event.sequence;
}

std::vector<NumberedEvent> TenEvents() {
    std::vector<NumberedEvent> events;
    for (uint32_t n = 0; n < 10; ++n) events.push_back(Event(n));
    return events;
}

// ---- time seek ---------------------------------------------------------------

// The search takes every object's time from its time fields, also where
// the header version says there are none (the timestamp peek refuses
// those).
TEST(SeekTimeConformance, TimeFieldsCountWhateverTheHeaderVersion) {
    ScratchFile file;
    WriteEvents(file.path(), {Event(0), Event(1, 4), Event(2, 0), Event(3)});
    const struct {
        uint64_t target;
        int64_t found;
    } cases[] = {{500, 1}, {1000, 1}, {1001, 2}, {2000, 2}, {2500, 3}};
    ReadSession reader(file.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        ASSERT_EQ(TRSeekTime(reader.handle(), c.target, nullptr, nullptr, 0), 1);
        EXPECT_EQ(reader.ReadNext(), c.found);
    }
}

struct ProgressLog {
    std::vector<float> values;
};

// Asks to cancel at every call but the first.
int CancelAfterTheFirstCall(void* userData, float progress) {
    auto* log = static_cast<ProgressLog*>(userData);
    log->values.push_back(progress);
    return log->values.size() > 1 ? 1 : 0;
}

// With an interval no search reaches, the callback is called at the start
// and once at the end; what that last call returns changes nothing, and it
// reports the objects read without the one held back.
TEST(SeekTimeConformance, ClosingProgressCallCannotCancel) {
    ScratchFile file;
    WriteEvents(file.path(), TenEvents());
    const struct {
        uint64_t target;
        int result;
        float closingProgress;
        int64_t next;
    } cases[] = {{4000, 1, 0.4f, 4}, {0, 1, 0.0f, 0}, {10000, 0, 1.0f, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        ReadSession reader(file.path());
        ProgressLog log;
        EXPECT_EQ(TRSeekTime(reader.handle(), c.target, &log, CancelAfterTheFirstCall, 65535),
                  c.result);
        ASSERT_EQ(log.values.size(), 2u);
        EXPECT_EQ(log.values[0], 0.0f);
        EXPECT_FLOAT_EQ(log.values[1], c.closingProgress);
        EXPECT_EQ(reader->preReadPending, uint32_t(c.result));
        EXPECT_EQ(reader.ReadNext(), c.next);
    }
}

// A held object answers the timestamp peek; the header passed along is not
// looked at, whatever it claims.
TEST(SeekTimeConformance, HeldObjectGivesItsTimeWhateverHeaderIsPassed) {
    ScratchFile file;
    WriteEvents(file.path(), TenEvents());
    ReadSession reader(file.path());
    ASSERT_EQ(TRSeekTime(reader.handle(), 4500, nullptr, nullptr, 0), 1);
    const uint32_t objectsRead = reader.objectsRead();
    const KTRPosition position = reader->CurrentReadPosition();

    KTRObjectHeaderBase_t bogus{};
    bogus.objectSize = 8;
    bogus.objectType = 10;
    uint64_t time = 0;
    ASSERT_TRUE(TRPeekTimestamp(reader.handle(), &bogus, &time));
    EXPECT_EQ(time, 5000u);
    EXPECT_EQ(reader.objectsRead(), objectsRead);
    EXPECT_EQ(reader->CurrentReadPosition().containerOffset, position.containerOffset);
    EXPECT_EQ(reader.ReadNext(), 5);
    EXPECT_EQ(reader.ReadNext(), 6);
}

// An object of the index type among the host's objects is read ahead,
// held and delivered like any other, but never counts in objectsRead: it
// is neither counted nor taken back out (which would wrap the counter).
TEST(SeekTimeConformance, ObjectOfTheIndexTypeAmongTheDataIsNeverCounted) {
    ScratchFile file;
    WriteEvents(file.path(), {Event(0, 1, travik::kTypeMetaData), Event(1),
                              Event(2, 1, travik::kTypeMetaData), Event(3)});
    const struct {
        const char* how;
        uint64_t target;
        int64_t found;
        uint32_t objectsReadWhileHeld;
    } cases[] = {{"first", 0, 0, 0}, {"behind_a_counted_one", 1500, 2, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        ReadSession reader(file.path());
        ASSERT_EQ(TRSeekTime(reader.handle(), c.target, nullptr, nullptr, 0), 1);
        EXPECT_EQ(reader.objectsRead(), c.objectsReadWhileHeld);
        EXPECT_EQ(ReadAnyNext(reader), c.found);
        EXPECT_EQ(reader.objectsRead(), c.objectsReadWhileHeld);
        EXPECT_EQ(ReadAnyNext(reader), c.found + 1);
        EXPECT_EQ(reader.objectsRead(), c.objectsReadWhileHeld + 1);
    }

    // Read ahead by a timestamp peek, too.
    ReadSession reader(file.path());
    KTRObjectHeaderBase_t header{};
    ASSERT_TRUE(TRPeekObject(reader.handle(), &header));
    uint64_t time = 1;
    ASSERT_TRUE(TRPeekTimestamp(reader.handle(), &header, &time));
    EXPECT_EQ(time, 0u);
    EXPECT_EQ(reader.objectsRead(), 0u);
    EXPECT_EQ(ReadAnyNext(reader), 0);
    EXPECT_EQ(reader.objectsRead(), 0u);
}

// ---- restore points and the held object ------------------------------------

// A time seek leaves the switch of the restore points as the last peek,
// read or skip set it. A point set while an object is held records the
// place behind that object.
TEST(RestorePointConformance, TimeSeekLeavesTheSetSwitchAlone) {
    ScratchFile file;
    WriteEvents(file.path(), TenEvents());
    for (const bool peekFirst : {true, false}) {
        SCOPED_TRACE(peekFirst ? "after a peek" : "after a read");
        ReadSession reader(file.path());
        KTRObjectHeaderBase_t header{};
        if (peekFirst) {
            ASSERT_TRUE(TRPeekObject(reader.handle(), &header));
        } else {
            ASSERT_EQ(reader.ReadNext(), 0);
        }
        ASSERT_EQ(TRSeekTime(reader.handle(), 3000, nullptr, nullptr, 0), 1);
        uint32_t id = 99;
        ASSERT_EQ(TRSetRestorePoint(reader.handle(), &id), peekFirst ? 0 : 1);
        if (peekFirst) {
            EXPECT_EQ(id, 99u);
            continue;
        }
        EXPECT_EQ(id, 0u);
        EXPECT_EQ(reader.ReadNext(), 3);
        EXPECT_EQ(reader.ReadNext(), 4);
        ASSERT_TRUE(TRMoveToRestorePoint(reader.handle(), id));
        EXPECT_EQ(reader.ReadNext(), 4);
    }
}

// Moving to a restore point changes the read position only: the object a
// seek holds back is still the next one delivered, then reading goes on
// from the point; objectsRead stays as it was.
TEST(RestorePointConformance, MoveKeepsTheHeldObjectAndTheCount) {
    ScratchFile file;
    WriteEvents(file.path(), TenEvents());
    ReadSession reader(file.path());
    ASSERT_EQ(reader.ReadNext(), 0);
    uint32_t id = 99;
    ASSERT_TRUE(TRSetRestorePoint(reader.handle(), &id));
    ASSERT_EQ(TRSeekTime(reader.handle(), 7000, nullptr, nullptr, 0), 1);
    const uint32_t objectsRead = reader.objectsRead();

    ASSERT_TRUE(TRMoveToRestorePoint(reader.handle(), id));
    EXPECT_EQ(reader->preReadPending, 1u);
    EXPECT_EQ(reader.objectsRead(), objectsRead);
    EXPECT_EQ(reader.ReadNext(), 7);
    EXPECT_EQ(reader.ReadNext(), 1);
    EXPECT_EQ(reader.ReadNext(), 2);
}

// ---- the index objects -------------------------------------------------------

// Each stored index object carries the flags and the time stamp of the last
// object the writer recorded: a counted object with a 32-byte header,
// including a metadata chunk; 0 when there is none.
TEST(IndexConformance, IndexObjectsCarryTheLastRecordedObjectsTimeFields) {
    const struct {
        const char* what;
        const char* order;  // F: frame (ten-microsecond units), B: object without time, M: metadata
        uint32_t flags;
        uint64_t stamp;
    } cases[] = {
        {"no_object", "", 0, 0},
        {"frame", "FF", TRAVIK_TIME_TEN_MICS, 2},
        {"object_without_time_fields_after_it", "FB", TRAVIK_TIME_TEN_MICS, 1},
        {"metadata_after_it", "FM", 0, 0},
        {"frame_after_metadata", "MF", TRAVIK_TIME_TEN_MICS, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFile file;
        HANDLE writer = TRCreateFile(file.c_str(), TRAVIK_ACCESS_WRITE);
        ASSERT_NE(writer, TRAVIK_INVALID_HANDLE);
        ASSERT_TRUE(TRSetWriteOptions(writer, 0, 0));
        uint32_t frames = 0;
        for (const char* step = c.order; *step; ++step) {
            if (*step == 'F') {
                NumberedEvent frame = MakeNumberedEvent(0, TRAVIK_TIME_TEN_MICS, ++frames);
                ASSERT_TRUE(TRWriteObject(writer, &frame.header.base));
            } else if (*step == 'B') {
                KTRObjectHeaderBase_t bare = {TRAVIK_OBJECT_SIGNATURE, kBaseHeaderSize, 1, 16, 53};
                ASSERT_TRUE(TRWriteObject(writer, &bare));
            } else {
                ASSERT_TRUE(TRWriteMetadata(writer, "record", 6, 1));
            }
        }
        ASSERT_TRUE(TRCloseHandle(writer));

        const Bytes bytes = ReadBytes(file.path());
        const uint64_t indexOffset = Get64(bytes, kIndexOffsetAt);
        const uint64_t kindZero = indexOffset + kContainerHeaderBytes;
        const uint64_t kindOne = kindZero + Get32(bytes, kindZero + 8);
        for (const uint64_t object : {kindZero, kindOne}) {
            ASSERT_EQ(Get32(bytes, object + 12), travik::kTypeMetaData);
            EXPECT_EQ(Get32(bytes, object + 16), c.flags);
            EXPECT_EQ(Get16(bytes, object + 20), 0u);
            EXPECT_EQ(Get64(bytes, object + 24), c.stamp);
        }
        EXPECT_EQ(Get16(bytes, kindZero + 22), 0u);
        EXPECT_EQ(Get16(bytes, kindOne + 22), 1u);
    }
}

// The index and the search take an object's time from bytes 16 and 24
// whatever its header size: behind a 16-byte header they are payload.
TEST(IndexConformance, TimeFieldsCountWhateverTheHeaderSize) {
    ScratchFile file;
    HANDLE writer = TRCreateFile(file.c_str(), TRAVIK_ACCESS_WRITE);
    ASSERT_NE(writer, TRAVIK_INVALID_HANDLE);
    for (uint32_t n = 0; n < 1001; ++n) {
        NumberedEvent event = MakeNumberedEvent(n, TRAVIK_TIME_TEN_MICS, n == 7 ? 5000 : n);
        event.header.base.headerSize = kBaseHeaderSize;
        ASSERT_TRUE(TRWriteObject(writer, &event.header.base));
    }
    const std::vector<KTRFile::tIndexEntry> index = static_cast<KTRFile*>(writer)->index;
    ASSERT_TRUE(TRCloseHandle(writer));
    ASSERT_EQ(index.size(), 1u);
    EXPECT_EQ(index[0].timeStamp, 5000u * 10000u);

    ReadSession reader(file.path());
    ASSERT_EQ(TRSeekTime(reader.handle(), 5000u * 10000u, nullptr, nullptr, 0), 1);
    EXPECT_EQ(reader.ReadNext(), 7);
}

// A session opened for modification neither reads the index nor the
// metadata positions; the file's own lists stay for readers.
TEST(IndexConformance, ModifyingSessionLeavesTheListsUnread) {
    ScratchFile file;
    HANDLE writer = TRCreateFile(file.c_str(), TRAVIK_ACCESS_WRITE);
    ASSERT_NE(writer, TRAVIK_INVALID_HANDLE);
    for (uint32_t n = 0; n < 1001; ++n) {
        NumberedEvent event = Event(n);
        ASSERT_TRUE(TRWriteObject(writer, &event.header.base));
    }
    ASSERT_TRUE(TRWriteMetadata(writer, "record", 6, 1));
    ASSERT_TRUE(TRCloseHandle(writer));
    const Bytes before = ReadBytes(file.path());

    HANDLE modifier = TRCreateFile(file.c_str(), TRAVIK_ACCESS_MODIFY);
    ASSERT_NE(modifier, TRAVIK_INVALID_HANDLE);
    EXPECT_TRUE(static_cast<KTRFile*>(modifier)->index.empty());
    EXPECT_TRUE(static_cast<KTRFile*>(modifier)->metadataPositions.empty());
    ASSERT_TRUE(TRCloseHandle(modifier));
    EXPECT_EQ(ReadBytes(file.path()), before);

    ReadSession reader(file.path());
    EXPECT_EQ(reader->index.size(), 1u);
    EXPECT_EQ(reader->metadataPositions.size(), 1u);
}

}  // namespace
}  // namespace travik_test
