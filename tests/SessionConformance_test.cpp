// The session object as construction and opening leave it: the defaults of
// a new KTRFile, what each access mode makes and loads, what a refused create
// leaves of an existing file, the write options a writer keeps, and the
// statistics a read session keeps while it is used.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "LayoutBytes.h"
#include "TestFiles.h"
#include "travik.h"
#include "travikfile.h"

namespace travik_test {
namespace {

constexpr uint32_t kBufferSize = 131072;
constexpr uint32_t kUnpackSize = kBufferSize + 4096;

std::wstring Widen(const std::string& ascii) {
    return std::wstring(ascii.begin(), ascii.end());
}

Bytes RawBytes(const void* record, size_t size) {
    const auto* raw = static_cast<const uint8_t*>(record);
    return Bytes(raw, raw + size);
}

TEST(SessionDefaults, NewSessionHoldsNothingAndKnowsItsBounds) {
    const KTRFile session;
    EXPECT_EQ(session.handleSignature, 0x01234567u);
    EXPECT_EQ(RawBytes(&session.fileHeader, sizeof session.fileHeader),
              Bytes(sizeof session.fileHeader, 0));
    EXPECT_TRUE(session.filePath.empty());
    EXPECT_EQ(session.accessMode, 0u);
    EXPECT_EQ(session.writeOptionFlags, 0u);
    EXPECT_EQ(session.callback, nullptr);
    EXPECT_EQ(session.stream, nullptr);
    EXPECT_EQ(session.bufferSize, kBufferSize);
    EXPECT_EQ(session.readCache, nullptr);
    EXPECT_EQ(session.writeCache, nullptr);
    EXPECT_EQ(session.restorePointsCanBeSet, 1u);
    EXPECT_EQ(session.positionOfLastContainer, 0u);
    EXPECT_EQ(session.dataStartPosition.containerPosition, 0u);
    EXPECT_EQ(session.dataStartPosition.containerOffset, 0u);
    EXPECT_TRUE(session.restorePoints.empty());
    EXPECT_EQ(session.compressBufferSize, 0u);
    EXPECT_EQ(session.compressBuffer, nullptr);
    EXPECT_EQ(session.containerCache, nullptr);
    EXPECT_EQ(session.containerProbe, 0u);
    EXPECT_EQ(session.objectScratch.buffer, nullptr);
    EXPECT_TRUE(session.index.empty());
    EXPECT_EQ(session.indexInterval, 1000u);
    EXPECT_EQ(session.indexCountdown, 1000u);
    EXPECT_EQ(session.maxTimeStamp, 0u);
    EXPECT_TRUE(session.metadataPositions.empty());
    EXPECT_EQ(session.preReadBuffer.buffer, nullptr);
    EXPECT_EQ(session.preReadPending, 0u);
    EXPECT_EQ(session.metadataEnumContext, nullptr);
    EXPECT_EQ(session.objectCountAtLastFlush, 0u);
    EXPECT_EQ(session.extraBytesThisObject, 0u);
    Bytes statistics(136, 0);
    Put32(statistics, 0, 136);
    EXPECT_EQ(RawBytes(&session.statistics, sizeof session.statistics), statistics);
    EXPECT_EQ(session.lastObjectFlags, 0u);
    EXPECT_EQ(session.lastObjectTimestamp, 0u);
    EXPECT_TRUE(session.commentAttributes.empty());
    EXPECT_FALSE(session.commentsLoaded);
}

// CreateFile refuses a null path before it takes anything; a first extra
// string that is not empty after it took the path and the mode, but before
// a stream is opened.
TEST(SessionDefaults, RefusedCreateFileOpensNothing) {
    ScratchFile file;
    const std::wstring path = Widen(file.path());
    KTRFile nullPath;
    EXPECT_EQ(nullPath.CreateFile(nullptr, nullptr, TRAVIK_ACCESS_WRITE, nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(nullPath.accessMode, 0u);
    EXPECT_EQ(nullPath.verifyObjectSize, 0u);
    EXPECT_FALSE(nullPath.commentsLoaded);

    KTRFile extra;
    EXPECT_EQ(extra.CreateFile(nullptr, path.c_str(), TRAVIK_ACCESS_WRITE, L"x", nullptr, nullptr),
              0);
    EXPECT_EQ(extra.filePath, path);
    EXPECT_EQ(extra.accessMode, TRAVIK_ACCESS_WRITE);
    EXPECT_EQ(extra.writeIndexEnabled, 1u);
    EXPECT_TRUE(extra.commentsLoaded);
    EXPECT_EQ(extra.stream, nullptr);
    EXPECT_EQ(extra.writeCache, nullptr);
    EXPECT_FALSE(FileExists(file.path()));
}

// 2500 frames (two index entries), a metadata record and an attribute:
// a file whose index and metadata positions a reader can load.
void WriteIndexedFile(const std::string& path) {
    HANDLE h = TRCreateFile(path.c_str(), TRAVIK_ACCESS_WRITE);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    for (uint32_t i = 0; i < 2500; ++i) {
        Bytes frame = MakeObject(1, 48, i, kObjectHeaderSize, TRAVIK_TIME_ONE_NANS, i * 1000u);
        ASSERT_TRUE(TRWriteObject(h, AsHeader(frame)));
    }
    ASSERT_TRUE(TRWriteMetadata(h, "record", 6, 3));
    ASSERT_TRUE(TRSetCommentAttributeString(h, L"name", L"value"));
    ASSERT_TRUE(TRCloseHandle(h));
}

// What opening in one access mode makes of the session.
struct OpenedState {
    const char* name;
    uint32_t access;
    bool readBuffers;   // readCache and containerCache
    bool writeBuffers;  // writeCache and compressBuffer
    bool indexLoaded;   // index and metadata positions, and where the data start
    bool commentsLoaded;
};

const OpenedState kOpenedStates[] = {
    {"Read", TRAVIK_ACCESS_READ, true, false, true, false},
    {"Write", TRAVIK_ACCESS_WRITE, false, true, false, true},
    {"Modify", TRAVIK_ACCESS_MODIFY, true, true, false, false},
};

class OpenedSession : public ::testing::TestWithParam<OpenedState> {};

TEST_P(OpenedSession, HasTheBuffersAndListsOfItsMode) {
    const OpenedState& c = GetParam();
    ScratchFile file;
    if (c.access != TRAVIK_ACCESS_WRITE) WriteIndexedFile(file.path());
    const std::wstring path = Widen(file.path());
    HANDLE h = TRCreateFileW(path.c_str(), c.access);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    const KTRFile& session = *static_cast<KTRFile*>(h);

    EXPECT_EQ(session.accessMode, c.access);
    EXPECT_EQ(session.filePath, path);
    EXPECT_EQ(session.verifyObjectSize, 1u);
    EXPECT_EQ(session.writeIndexEnabled, 1u);
    EXPECT_EQ(session.callback, nullptr);
    EXPECT_NE(session.stream, nullptr);
    EXPECT_EQ(session.writeOptionFlags, 0u);
    EXPECT_EQ(session.commentsLoaded, c.commentsLoaded);
    EXPECT_EQ(session.positionOfLastContainer, kFileHeaderBytes);

    ASSERT_EQ(session.readCache != nullptr, c.readBuffers);
    ASSERT_EQ(session.containerCache != nullptr, c.readBuffers);
    if (c.readBuffers) {
        EXPECT_EQ(session.readCache->getCacheSize(), kBufferSize);
        EXPECT_EQ(session.containerCache->getCacheSize(), kUnpackSize);
    }
    ASSERT_EQ(session.writeCache != nullptr, c.writeBuffers);
    EXPECT_EQ(session.compressBuffer != nullptr, c.writeBuffers);
    EXPECT_EQ(session.compressBufferSize, c.writeBuffers ? kUnpackSize : 0u);
    if (c.writeBuffers) {
        EXPECT_EQ(session.writeCache->getCacheSize(), kBufferSize);
        EXPECT_EQ(session.writeCache->getCachedByteCount(), 0u) << "the header goes straight out";
    }

    EXPECT_EQ(session.index.empty(), !c.indexLoaded);
    EXPECT_EQ(session.metadataPositions.size(), c.indexLoaded ? 1u : 0u);
    EXPECT_EQ(session.dataStartPosition.containerPosition, c.indexLoaded ? kFileHeaderBytes : 0u);
    EXPECT_EQ(session.dataStartPosition.containerOffset, 0u);
    EXPECT_EQ(TRCloseHandle(h), 1);
}

INSTANTIATE_TEST_SUITE_P(Modes, OpenedSession, ::testing::ValuesIn(kOpenedStates),
                         [](const auto& info) { return std::string(info.param.name); });

// Only closing completes a file: a session destroyed without it leaves what
// was already written and adds nothing, neither the objects still buffered
// nor a changed attribute.
TEST(DestroyedSession, AddsNothingToItsFile) {
    ScratchFile written;
    HANDLE h = TRCreateFile(written.c_str(), TRAVIK_ACCESS_WRITE);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    const Bytes header = ReadBytes(written.path());
    for (uint32_t i = 0; i < 10; ++i) {
        Bytes frame = MakeObject(1, 48, i);
        ASSERT_TRUE(TRWriteObject(h, AsHeader(frame)));
    }
    ASSERT_TRUE(TRSetCommentAttributeString(h, L"name", L"value"));
    delete static_cast<KTRFile*>(h);
    EXPECT_EQ(ReadBytes(written.path()), header);

    ScratchFile modified;
    WriteIndexedFile(modified.path());
    const Bytes before = ReadBytes(modified.path());
    h = TRCreateFile(modified.c_str(), TRAVIK_ACCESS_MODIFY);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    ASSERT_TRUE(TRSetCommentAttributeString(h, L"name", L"changed"));
    delete static_cast<KTRFile*>(h);
    EXPECT_EQ(ReadBytes(modified.path()), before);
}

// A first extra string that is not empty fails the create before the file
// is opened: an existing file is neither emptied by the write mode nor
// opened by the others.
TEST(RefusedCreate, FirstExtraStringLeavesAnExistingFileAlone) {
    ScratchFile file;
    WriteIndexedFile(file.path());
    const Bytes before = ReadBytes(file.path());
    const std::wstring path = Widen(file.path());
    for (const uint32_t access : {TRAVIK_ACCESS_READ, TRAVIK_ACCESS_WRITE, TRAVIK_ACCESS_MODIFY}) {
        SCOPED_TRACE(access);
        EXPECT_EQ(TRCreateFileEx(file.c_str(), access, "x", nullptr), TRAVIK_INVALID_HANDLE);
        EXPECT_EQ(TRCreateFileEx2(file.c_str(), access, "x", ""), TRAVIK_INVALID_HANDLE);
        EXPECT_EQ(TRCreateFileExW(path.c_str(), access, L"x", nullptr), TRAVIK_INVALID_HANDLE);
        EXPECT_EQ(TRCreateFileEx2W(path.c_str(), access, L"x", L"y"), TRAVIK_INVALID_HANDLE);
        EXPECT_EQ(ReadBytes(file.path()), before);
    }
}

TEST(WriteOptions, FlagsAreKeptAsGivenAndTheLastCallHolds) {
    ScratchFile file;
    HANDLE h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_WRITE);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    const KTRFile& session = *static_cast<KTRFile*>(h);
    for (const uint32_t flags : {0x80000002u, 0xFFFFFFFFu, 1u, 0u}) {
        SCOPED_TRACE(flags);
        ASSERT_EQ(TRSetWriteOptions(h, 3, flags), 1);
        EXPECT_EQ(session.writeOptionFlags, flags);
        EXPECT_EQ(session.fileHeader.compressionLevel, 3u);
    }
    EXPECT_EQ(TRCloseHandle(h), 1);
}

// While a file is written its header on disk stays the one of its
// creation: the setters change the image, flushes write containers only,
// and closing writes the header once.
TEST(WriteOptions, HeaderOnDiskChangesOnlyAtClosing) {
    ScratchFile file;
    HANDLE h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_WRITE);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    const Bytes created = ReadBytes(file.path());
    const SYSTEMTIME start{2021, 6, 2, 1, 12, 0, 0, 0};
    ASSERT_TRUE(TRSetMeasurementStartTime(h, &start));
    ASSERT_TRUE(TRSetApplication(h, 1, 2, 3, 4));
    ASSERT_TRUE(TRSetWriteOptions(h, 1, 0));
    for (uint32_t i = 0; i < 5000; ++i) {
        Bytes frame = MakeObject(1, 48, i, kObjectHeaderSize, TRAVIK_TIME_ONE_NANS, i);
        ASSERT_TRUE(TRWriteObject(h, AsHeader(frame)));
    }
    ASSERT_TRUE(TRFlushFileBuffers(h, 3));
    const Bytes flushed = ReadBytes(file.path());
    ASSERT_GT(flushed.size(), created.size());
    EXPECT_EQ(Bytes(flushed.begin(), flushed.begin() + kFileHeaderBytes), created);
    ASSERT_EQ(TRCloseHandle(h), 1);
    const Bytes closed = ReadBytes(file.path());
    EXPECT_EQ(Get32(closed, kObjectCountAt), 5000u);
    EXPECT_EQ(closed[offsetof(KTRFileHeader, compressionLevel)], 1u);
}

// Reading, skipping, seeking, restore points, attributes and metadata
// change nothing of a read session's header image and statistics but the
// count of objects read.
TEST(ReadSessionStatistics, OnlyTheObjectsReadChange) {
    ScratchFile file;
    WriteIndexedFile(file.path());
    HANDLE h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_READ);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    const KTRFile& session = *static_cast<KTRFile*>(h);
    const Bytes header = RawBytes(&session.fileHeader, sizeof session.fileHeader);
    KTRFileStatistics_t expected = Statistics(h);
    ASSERT_EQ(expected.objectCount, 2501u) << "the frames and the metadata record";

    EXPECT_EQ(ReadAllObjects(h).size(), 2501u);
    ASSERT_EQ(TRSeekTime(h, 1200000, nullptr, nullptr, 0), 1);
    KTRObjectHeaderBase_t peeked{};
    ASSERT_TRUE(TRPeekObject(h, &peeked));
    ASSERT_TRUE(TRSkipObject(h, &peeked));
    uint32_t restorePoint = 0;
    ASSERT_TRUE(TRSetRestorePoint(h, &restorePoint));
    ASSERT_TRUE(TRMoveToRestorePoint(h, restorePoint));
    uint32_t attributes = 0;
    ASSERT_TRUE(TRGetNumCommentAttributes(h, &attributes));
    EXPECT_EQ(attributes, 1u);
    ASSERT_TRUE(TREnumMetadata(
        h, [](const char*, uint32_t, uint8_t, void*) { return 1; }, nullptr));

    const KTRFileStatistics_t after = Statistics(h);
    EXPECT_GT(after.objectsRead, 2501u);
    expected.objectsRead = after.objectsRead;
    EXPECT_EQ(RawBytes(&after, sizeof after), RawBytes(&expected, sizeof expected));
    EXPECT_EQ(RawBytes(&session.fileHeader, sizeof session.fileHeader), header);
    EXPECT_EQ(TRCloseHandle(h), 1);
}

}  // namespace
}  // namespace travik_test
