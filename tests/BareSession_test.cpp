// A session whose buffers are missing (opening failed part-way, or a
// session built by hand) refuses what needs them instead of reaching for
// them: each operation with its access mode set and no buffer behind it.
#include <gtest/gtest.h>

#include <memory>

#include "BareSession.h"
#include "KDataCache.h"
#include "travik.h"
#include "travikfile.h"

namespace travik_test {
namespace {

// Drives KTRFile sessions that have an access mode but no stream and, except in the last test, no
// buffers. A call that would have to move bytes must fail, while one with nothing to move or emit
// succeeds. After a refusal the tests look at counters, positions and the index, which must not
// describe content the file never got. Tests of closing call release() first, because closing also
// frees the session; the others leave that to the smart pointer.
TEST(BareSession, WritersWithoutAWriteBufferWriteNothing) {
    auto session = BareSession(TRAVIK_ACCESS_WRITE);
    const char data[4] = {1, 2, 3, 4};
    EXPECT_FALSE(session->WriteAppMetadata(data, sizeof data, 1));
    // A position kept here would make the index part list a metadata record that was never
    // written.
    EXPECT_TRUE(session->metadataPositions.empty());
    EXPECT_FALSE(session->WriteLoggingComment());
    // Nothing to emit is no failure.
    EXPECT_TRUE(session->StreamFlush());
    EXPECT_EQ(session->statistics.fileSize, 0u);
    EXPECT_EQ(session->statistics.uncompressedFileSize, 0u);
}

TEST(BareSession, EnumerationWithoutAContainerBufferIsRefused) {
    auto session = BareSession(TRAVIK_ACCESS_READ);
    int calls = 0;
    // The lambda captures nothing, so that it converts to a plain callback pointer; the counter
    // has to travel through the user argument.
    const TREnumMetadataCallback count = [](const char*, uint32_t, uint8_t, void* user) {
        ++*static_cast<int*>(user);
        return 1;
    };
    EXPECT_FALSE(session->EnumAppMetadata(count, &calls));
    EXPECT_EQ(calls, 0);
}


// A record of type 1 of the library's own shape.
KTRCANMessage_t CanRecord() {
    KTRCANMessage_t record;
    travik::InitLibraryRecord(record, 1);
    record.header.base.objectSize = sizeof record;
    return record;
}

// The setters go by the access mode and need no stream: they return 1 in write mode and 0 in the
// others. Statistics can be queried in every mode, and what needs the stream itself fails in every
// mode.
TEST(BareSession, HeaderAndStatisticsWithoutAStream) {
    for (const uint32_t mode : kEveryMode) {
        SCOPED_TRACE(mode);
        auto session = BareSession(mode);
        const bool writing = mode == TRAVIK_ACCESS_WRITE;
        EXPECT_EQ(session->SetApplication(1, 2, 3, 4), writing ? 1 : 0);
        EXPECT_EQ(session->statistics.applicationId, writing ? 1 : 0);
        EXPECT_EQ(session->SetWriteOptions(12, 0), writing ? 1 : 0);
        const SYSTEMTIME start{2026, 12, 6, 26, 5, 30, 0, 0};
        EXPECT_EQ(session->SetMeasurementStartTime(&start), writing ? 1 : 0);
        // A null time is refused even in write mode, where the same call has just succeeded.
        EXPECT_EQ(session->SetMeasurementStartTime(nullptr), 0);

        KTRFileStatistics_t statistics{};
        statistics.statisticsSize = sizeof statistics;
        EXPECT_EQ(session->GetFileStatistics(&statistics), 1);
        EXPECT_EQ(session->GetFileStatisticsEx(&statistics), 1);
        EXPECT_EQ(statistics.statisticsSize, sizeof statistics);

        // The nonzero start value shows that a failed query leaves the caller's variable alone; a
        // cleared output would read 0.
        uint64_t position = 7;
        EXPECT_FALSE(session->CurrentStreamPosition(position));
        EXPECT_EQ(position, 7u);
        EXPECT_FALSE(session->RewriteHeader());
        EXPECT_FALSE(session->ReadFileHeader());
        EXPECT_FALSE(session->WriteNewFileHeader());
        session->TakeFileLength();
        EXPECT_EQ(session->fileLengthAtOpening, 0u);
        EXPECT_EQ(session->statistics.fileSize, 0u);
    }
}

TEST(BareSession, OpeningWithoutAStreamFails) {
    for (const uint32_t mode : kEveryMode) {
        SCOPED_TRACE(mode);
        auto session = BareSession(mode);
        EXPECT_EQ(session->InternalCreation(), 0);
        EXPECT_EQ(session->positionOfLastContainer, 0u);
    }
}

TEST(BareSession, ClosingWithoutAStreamReleasesTheSession) {
    // What closing reports: reading cannot fail, modifying always reports 1,
    // writing without a file to write to has failed.
    const struct {
        uint32_t mode;
        int result;
    } cases[] = {
        {TRAVIK_ACCESS_READ, 1},
        {TRAVIK_ACCESS_WRITE, 0},
        {TRAVIK_ACCESS_MODIFY, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        // The smart pointer has to give up the session before CloseHandle() frees it, or it would
        // be deleted twice.
        EXPECT_EQ(BareSession(c.mode).release()->CloseHandle(), c.result);
    }
}

// ModifyEnd() is called directly at the end and reports 0 for the lost changes, although
// CloseHandle() on a modifying session reports 1.
TEST(BareSession, ModifyClosingWithoutAStreamWritesNothing) {
    // Changed attributes in a header that would have them rewritten: without
    // a stream nothing can be read back or written, and closing still ends.
    auto session = BareSession(TRAVIK_ACCESS_MODIFY);
    session->fileHeader.headerSize = sizeof(KTRFileHeader);
    // Lies above 5010000, the version that brought comment parts, so the version is no reason for
    // the refusal.
    session->fileHeader.apiNumber = 5050600;
    session->commentsLoaded = true;
    session->commentAttributes[L"name"] = {L"value", true};
    uint64_t oldSize = 0;
    EXPECT_FALSE(session->RewriteCommentSection(oldSize));
    EXPECT_EQ(session->fileHeader.indexOffset, 0u);
    std::vector<uint8_t> tail;
    EXPECT_FALSE(session->ReadTail(0, 0, tail));
    LARGE_INTEGER start{};
    LARGE_INTEGER end{};
    end.QuadPart = 100;
    // Unlike CurrentStreamPosition(), this query clears its output when it fails: 9 goes in and 0
    // comes out.
    uint32_t sum = 9;
    EXPECT_FALSE(session->GetUncompressedSize(start, end, sum));
    EXPECT_EQ(sum, 0u);
    EXPECT_FALSE(session->DataEndsBefore(100));
    EXPECT_FALSE(session->SectionHolds(0, 100, travik::kTypeAppText));
    // Changes that never reached the file are not reported as kept.
    EXPECT_EQ(session.release()->ModifyEnd(), 0);
}

TEST(BareSession, ContainersWithoutBuffersOrStream) {
    for (const uint32_t mode : kEveryMode) {
        SCOPED_TRACE(mode);
        auto session = BareSession(mode);
        // No write buffer: nothing to emit.
        EXPECT_TRUE(session->StreamFlush());
        // Succeeds for the same reason as the flush: without a write buffer there is no container
        // data waiting to be closed.
        EXPECT_TRUE(session->CloseContainer());
        const uint8_t data[8] = {};
        EXPECT_FALSE(session->WriteContainer(0, data, sizeof data, sizeof data));
        EXPECT_FALSE(session->SetPositionOfLastContainerInCurrentFileStream());
        // The header is filled in completely, with the 8 data bytes counted in objectSize, so that
        // the refusal comes from the missing buffers and stream and not from a half-empty header.
        KTRContainer_t container{};
        container.base.signature = TRAVIK_OBJECT_SIGNATURE;
        container.base.headerSize = travik::kBaseHeaderSize;
        container.base.headerVersion = 1;
        container.base.objectSize = sizeof container + sizeof data;
        container.base.objectType = travik::kTypeContainer;
        EXPECT_FALSE(session->UnpackContainer(&container));
        EXPECT_EQ(session->statistics.fileSize, 0u);
        EXPECT_EQ(session->positionOfLastContainer, 0u);
    }
}

TEST(BareSession, WritingWithoutAWriteBufferOrStream) {
    for (const uint32_t mode : kEveryMode) {
        SCOPED_TRACE(mode);
        auto session = BareSession(mode);
        KTRCANMessage_t record = CanRecord();
        EXPECT_FALSE(session->WriteObject(&record.header.base, true));
        EXPECT_FALSE(session->WriteRecordBytes(&record.header.base));
        const uint8_t data[8] = {};
        EXPECT_FALSE(session->Write(0, data, sizeof data));
        EXPECT_FALSE(session->Write(1, data, sizeof data));
        EXPECT_TRUE(session->Write(1, data, 0)) << "nothing to write";
        // 3 leaves padding to write and fails; 4 is a multiple of four, needs none and succeeds
        // without a buffer.
        EXPECT_FALSE(session->WritePad(3));
        EXPECT_TRUE(session->WritePad(4));
        uint32_t written = 9;
        EXPECT_FALSE(session->WriteToCache(data, sizeof data, written));
        // Runs through the four combinations of two flag bits. Nothing is buffered, so there is no
        // work that could fail.
        for (uint32_t flags = 0; flags < 4; ++flags) {
            EXPECT_TRUE(session->FlushFileBuffers(flags)) << flags;
        }
        // A refused write must not count its object or add an index entry, or the totals would
        // describe records the file lacks.
        EXPECT_EQ(session->statistics.objectCount, 0u);
        EXPECT_EQ(session->statistics.fileSize, 0u);
        EXPECT_EQ(session->statistics.uncompressedFileSize, 0u);
        EXPECT_TRUE(session->index.empty());
    }
}

TEST(BareSession, ReadingWithoutAReadBufferOrStream) {
    for (const uint32_t mode : kEveryMode) {
        SCOPED_TRACE(mode);
        auto session = BareSession(mode);
        KTRCANMessage_t record = CanRecord();
        EXPECT_FALSE(session->PeekObject(&record.header.base, true));
        EXPECT_FALSE(session->PeekObject(&record.header.base, false));
        EXPECT_FALSE(session->ReadObject(&record.header.base));
        EXPECT_FALSE(session->SkipObject(&record.header.base));
        EXPECT_EQ(session->ReadObjectSecure(&record.header.base, sizeof record), 0);
        EXPECT_TRUE(session->FreeObject(&record.header.base));
        uint8_t bytes[8] = {};
        EXPECT_FALSE(session->Read(0, bytes, sizeof bytes));
        EXPECT_FALSE(session->Read(1, nullptr, sizeof bytes));
        EXPECT_TRUE(session->Read(1, bytes, 0)) << "nothing to read";
        EXPECT_FALSE(session->Skip(sizeof bytes));
        EXPECT_TRUE(session->Skip(0));
        // The same rule as for WritePad(): 3 has padding to pass over and fails, 4 has none.
        EXPECT_FALSE(session->ReadPad(3));
        EXPECT_TRUE(session->ReadPad(4));
        EXPECT_FALSE(session->ReadFile(bytes, sizeof bytes));
        EXPECT_FALSE(session->ReadStream(bytes, sizeof bytes));
        EXPECT_EQ(session->statistics.objectsRead, 0u);
    }
}

TEST(BareSession, FixedRecordsWithoutBuffersOrStream) {
    // Every type of the fixed family and one without a row, as large records.
    alignas(8) uint8_t bytes[4096] = {};
    auto* header = reinterpret_cast<KTRObjectHeaderBase_t*>(bytes);
    for (const uint32_t mode : kEveryMode) {
        for (uint32_t type = 1; type <= travik::kLastTableType + 1; ++type) {
            if (!IsOpaqueType(type)) continue;
            SCOPED_TRACE(testing::Message() << mode << " type " << type);
            auto session = BareSession(mode);
            *header = CanRecord().header.base;
            // Type and size go in after the copied CAN header, which would otherwise overwrite
            // them. The 512 bytes stay inside the 4096-byte array.
            header->objectType = type;
            header->objectSize = 512;
            EXPECT_FALSE(session->WriteObject(header, false));
            EXPECT_FALSE(session->ReadObject(header));
            EXPECT_FALSE(session->SkipObject(header));
            EXPECT_EQ(session->statistics.objectCount, 0u);
        }
    }
}

TEST(BareSession, BuffersWithoutAStream) {
    // Buffers as opening makes them, the stream missing: objects are taken
    // into the write buffer, but nothing can be emitted or read.
    for (const uint32_t level : {0u, 6u}) {
        SCOPED_TRACE(level);
        auto session = BareSession(TRAVIK_ACCESS_WRITE);
        session->fileHeader.compressionLevel = level;
        session->writeOptionFlags = 1;  // commit after every object
        session->writeCache = new KDataCache(session->bufferSize);
        KTRCANMessage_t record = CanRecord();
        // Succeeds although the option asks for a commit that cannot reach a file: the result
        // tells that the buffer took the object.
        EXPECT_TRUE(session->WriteObject(&record.header.base, true));
        char text[] = "note";
        KTRAppText_t note;
        travik::InitLibraryRecord(note, travik::kTypeAppText);
        // sizeof text includes the terminating zero, so "note" adds 5 bytes to the size of the
        // struct.
        note.header.base.objectSize = sizeof note + sizeof text;
        note.textLength = sizeof text;
        note.text = text;
        EXPECT_TRUE(session->WriteObject(&note.header.base, true));
        EXPECT_FALSE(session->StreamFlush());
        // The failed flush must not drop what was buffered. The note's header is in the buffer
        // besides the record and the text, so the count lies above their sum.
        EXPECT_GT(session->writeCache->getCachedByteCount(), sizeof record + sizeof text);
        // The same call succeeds on a session without a write buffer; here data is waiting, so the
        // missing stream makes it fail.
        EXPECT_FALSE(session->FlushFileBuffers(3));
        EXPECT_EQ(session->statistics.fileSize, 0u);
        EXPECT_FALSE(session->PeekObject(&record.header.base, true));
        EXPECT_EQ(session.release()->CloseHandle(), 0);
    }
    for (const uint32_t mode : {TRAVIK_ACCESS_READ, TRAVIK_ACCESS_MODIFY}) {
        SCOPED_TRACE(mode);
        auto session = BareSession(mode);
        session->readCache = new KDataCache(session->bufferSize);
        session->containerCache = new KDataCache(session->bufferSize + 4096);
        KTRCANMessage_t record = CanRecord();
        EXPECT_FALSE(session->PeekObject(&record.header.base, true));
        EXPECT_FALSE(session->ReadObject(&record.header.base));
        EXPECT_FALSE(session->SkipObject(&record.header.base));
        uint8_t bytes[8] = {};
        EXPECT_FALSE(session->ReadStream(bytes, sizeof bytes));
        KTRContainer_t container{};
        // Borrows the header of the CAN record, then replaces header size, object size and type to
        // make a container whose 8 data bytes would have to come from the stream.
        container.base = record.header.base;
        container.base.headerSize = travik::kBaseHeaderSize;
        container.base.objectSize = sizeof container + sizeof bytes;
        container.base.objectType = travik::kTypeContainer;
        EXPECT_FALSE(session->UnpackContainer(&container));
        EXPECT_EQ(session->statistics.objectsRead, 0u);
        // These modes have no buffered objects to lose, so closing reports 1, unlike the write
        // session above.
        EXPECT_EQ(session.release()->CloseHandle(), 1);
    }
}

}  // namespace
}  // namespace travik_test
