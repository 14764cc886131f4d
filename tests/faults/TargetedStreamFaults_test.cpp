// One stream call or allocation fails at a chosen moment: the operation that
// met it reports the failure, and what follows a later successful call is as
// before.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "FaultInjection.h"
#include "FollowedObject.h"
#include "LayoutBytes.h"
#include "SampleRecording.h"
#include "TestFiles.h"
#include "compressor.h"
#include "travik.h"
#include "travikfile.h"

namespace travik_test {
namespace {

using travik_fault::PlanStreamFault;
using travik_fault::StreamFault;

KTRFile* Session(HANDLE h) {
    return static_cast<KTRFile*>(h);
}

// A read session whose stream fails nothing until a fault is planned.
class TargetedFault : public ::testing::Test {
protected:
    void SetUp() override {
        sample_ = WriteSampleRecording(file_.path(), 6);
        ASSERT_GT(sample_.objects.size(), 4u);
        PlanStreamFault({travik_fault::kEveryCall, travik_fault::StreamEffect::Eio, {}});
        h_ = TRCreateFile(file_.c_str(), TRAVIK_ACCESS_READ);
        ASSERT_NE(h_, TRAVIK_INVALID_HANDLE);
    }
    void TearDown() override {
        PlanStreamFault({});
        TRCloseHandle(h_);
    }
    // The next call of the kinds given fails, once.
    static void FailNext(unsigned calls) {
        PlanStreamFault({calls, travik_fault::StreamEffect::Eio, {1, false}});
    }

    ScratchFile file_;
    SampleRecording sample_;
    HANDLE h_ = TRAVIK_INVALID_HANDLE;
};

TEST_F(TargetedFault, MoveToARestorePointFailsWhenItsSeekFails) {
    uint32_t start = 0;
    ASSERT_TRUE(TRSetRestorePoint(h_, &start));
    ASSERT_EQ(ReadObjectImages(h_, 2).size(), 2u);
    FailNext(travik_fault::kSeek);
    EXPECT_FALSE(TRMoveToRestorePoint(h_, start));
    EXPECT_TRUE(travik_fault::StreamFaultStruck());
    PlanStreamFault({});
    ASSERT_TRUE(TRMoveToRestorePoint(h_, start));
    EXPECT_EQ(ReadObjectImages(h_, 1), std::vector<Bytes>{sample_.objects[0]});
}

TEST_F(TargetedFault, MoveToARestorePointFailsWhenTheRefillAfterItsSeekFails) {
    uint32_t start = 0;
    ASSERT_TRUE(TRSetRestorePoint(h_, &start));
    ASSERT_EQ(ReadObjectImages(h_, 2).size(), 2u);
    FailNext(travik_fault::kRead);
    EXPECT_FALSE(TRMoveToRestorePoint(h_, start));
    EXPECT_TRUE(travik_fault::StreamFaultStruck());
    PlanStreamFault({});
    ASSERT_TRUE(TRMoveToRestorePoint(h_, start));
    EXPECT_EQ(ReadObjectImages(h_, 1), std::vector<Bytes>{sample_.objects[0]});
}

// Loading the index or the comments moves the reader there and back; a
// failed way back is reported.
TEST_F(TargetedFault, IndexReadingReportsAFailedWayBack) {
    ASSERT_EQ(ReadObjectImages(h_, 1).size(), 1u);
    Session(h_)->index.clear();
    Session(h_)->metadataPositions.clear();
    // The way there seeks first, the way back last: fail from the second
    // seek on, which is the way back since the index lies in one container.
    PlanStreamFault({travik_fault::kSeek, travik_fault::StreamEffect::Eio, {2, true}});
    EXPECT_FALSE(Session(h_)->ReadIndex());
    EXPECT_TRUE(travik_fault::StreamFaultStruck());
}

TEST_F(TargetedFault, CommentLoadingReportsAFailedWayThere) {
    ASSERT_EQ(ReadObjectImages(h_, 1).size(), 1u);
    ASSERT_FALSE(Session(h_)->commentsLoaded);
    FailNext(travik_fault::kSeek);
    EXPECT_FALSE(Session(h_)->ReadLoggingComment());
    EXPECT_TRUE(travik_fault::StreamFaultStruck());
}

TEST_F(TargetedFault, CommentLoadingReportsAFailedWayBack) {
    ASSERT_EQ(ReadObjectImages(h_, 1).size(), 1u);
    ASSERT_FALSE(Session(h_)->commentsLoaded);
    PlanStreamFault({travik_fault::kSeek, travik_fault::StreamEffect::Eio, {2, true}});
    EXPECT_FALSE(Session(h_)->ReadLoggingComment());
    EXPECT_TRUE(travik_fault::StreamFaultStruck());
}

// A file of a version without an index part gets its comment part appended
// at the end of the file, which closing first seeks to; when that seek fails
// nothing is written and closing says so.
TEST(TargetedModifyFault, FailedSeekToTheEndLeavesTheFileAsItWas) {
    ScratchFile file;
    WriteSampleRecording(file.path(), 6);
    Bytes bytes = ReadBytes(file.path());
    Put32(bytes, 8, 4010599);
    WriteBytes(file.path(), bytes);

    PlanStreamFault({travik_fault::kEveryCall, travik_fault::StreamEffect::Eio, {}});
    HANDLE h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_MODIFY);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    ASSERT_TRUE(TRSetCommentAttributeString(h, L"driver", L"Bea"));
    // Closing makes no other seek before that one.
    PlanStreamFault({travik_fault::kSeek, travik_fault::StreamEffect::Eio, {1, false}});
    EXPECT_FALSE(TRCloseHandle(h));
    EXPECT_TRUE(travik_fault::StreamFaultStruck());
    PlanStreamFault({});
    EXPECT_EQ(ReadBytes(file.path()), bytes);
}

// A file of one stored container larger than the container buffer.
void WriteLargeContainer(const ScratchFile& file) {
    Bytes objects;
    for (uint32_t n = 0; n < 4200; ++n) Append(objects, MakeObject(1, 48, n));
    Bytes bytes = FileHeaderBytes(0);
    Append(bytes, ContainerBytes(objects, 0, static_cast<uint32_t>(objects.size())));
    WriteBytes(file.path(), bytes);
}

// The peek that would grow the container buffer finds no memory: it fails
// and leaves the session without a container buffer.
void PeekWithoutMemoryToGrow(HANDLE h) {
    KTRObjectHeaderBase_t header{};
    travik_fault::PlanAllocationFault({1, false});
    EXPECT_FALSE(travik_fault::InLibrary([&] { return TRPeekObject(h, &header); }));
    EXPECT_TRUE(travik_fault::AllocationFaultStruck());
    travik_fault::PlanAllocationFault({});
    ASSERT_EQ(Session(h)->containerCache, nullptr);
}

// A container larger than the container buffer makes the buffer grow; when
// that fails the session has no container buffer, and a move to a restore
// point, which needs one, fails instead of using it. The next peek, with
// memory to be had, enters the container.
TEST(TargetedAllocationFault, MoveAfterTheContainerBufferCouldNotGrowFails) {
    ScratchFile file;
    WriteLargeContainer(file);
    HANDLE h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_READ);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    uint32_t start = 0;
    ASSERT_TRUE(TRSetRestorePoint(h, &start));

    PeekWithoutMemoryToGrow(h);
    KTRObjectHeaderBase_t header{};
    EXPECT_FALSE(TRMoveToRestorePoint(h, start));
    // The reader stays at the container: with memory again, it is entered.
    ASSERT_TRUE(TRPeekObject(h, &header));
    EXPECT_EQ(header.objectSize, 48u);
    EXPECT_TRUE(TRCloseHandle(h));
}

int CountCalls(const char*, uint32_t, uint8_t, void* calls) {
    ++*static_cast<int*>(calls);
    return 1;
}

// Enumerating the metadata moves the reader, which needs the container
// buffer: without one it fails and calls nothing; once a peek has made the
// buffer again it succeeds.
TEST(TargetedAllocationFault, MetadataEnumerationWithoutAContainerBufferFails) {
    ScratchFile file;
    WriteLargeContainer(file);
    HANDLE h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_READ);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    PeekWithoutMemoryToGrow(h);
    KTRObjectHeaderBase_t header{};
    int calls = 0;
    EXPECT_FALSE(TREnumMetadata(h, CountCalls, &calls));
    EXPECT_EQ(calls, 0);
    ASSERT_TRUE(TRPeekObject(h, &header));
    EXPECT_TRUE(TREnumMetadata(h, CountCalls, &calls));
    EXPECT_EQ(calls, 0) << "the file holds no metadata";
    EXPECT_TRUE(TRCloseHandle(h));
}

// A self-describing record is read whole into a buffer before it is taken
// apart; without that buffer the read fails and the object is passed over.
TEST(TargetedAllocationFault, SelfDescribingRecordWithoutItsBufferIsPassedOver) {
    Bytes object(48 + 3, 0);
    std::memcpy(object.data(), "LOBJ", 4);
    Put16(object, 4, kObjectHeaderSize);
    Put16(object, 6, 1);
    Put32(object, 8, static_cast<uint32_t>(object.size()));
    Put32(object, 12, 131);
    Put16(object, 20, 16);
    Put32(object, 32, 3);
    std::memcpy(object.data() + 48, "abc", 3);
    ScratchFile file;
    WriteBytes(file.path(), FileOfObjectAndFollower(object));
    HANDLE h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_READ);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    KTRAttributeEvent_t record{};
    ASSERT_TRUE(TRPeekObject(h, &record.header.base));
    travik_fault::PlanAllocationFault({1, false});
    EXPECT_FALSE(travik_fault::InLibrary(
        [&] { return TRReadObjectSecure(h, &record.header.base, sizeof record); }));
    EXPECT_TRUE(travik_fault::AllocationFaultStruck());
    travik_fault::PlanAllocationFault({});
    ExpectOnlyTheFollowerLeftAndClose(h);
}

// A deflate stream that cannot be set up reports zlib's code for it.
TEST(TargetedAllocationFault, DeflateWithoutItsStateReportsOutOfMemory) {
    std::vector<uint8_t> input(1000, 'x');
    std::vector<uint8_t> output(2000);
    uint32_t made = 0;
    CompressorStates states;
    travik_fault::PlanAllocationFault({1, false});
    const int result = travik_fault::InLibrary([&] {
        return compress_zlib(states, output.data(), static_cast<uint32_t>(output.size()),
                             input.data(), static_cast<uint32_t>(input.size()), 6, Z_FINISH, &made);
    });
    EXPECT_TRUE(travik_fault::AllocationFaultStruck());
    travik_fault::PlanAllocationFault({});
    EXPECT_EQ(result, Z_MEM_ERROR);
}

// A stream that takes only part of an unbuffered write: the bytes it took
// count in the file's size, and the write has failed.
TEST(TargetedWriteFault, ShortUnbufferedWriteFails) {
    ScratchFile file;
    PlanStreamFault({travik_fault::kEveryCall, travik_fault::StreamEffect::Eio, {}});
    HANDLE h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_WRITE);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    const uint64_t fileSize = Session(h)->statistics.fileSize;
    const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    PlanStreamFault({travik_fault::kWrite, travik_fault::StreamEffect::ShortWrite, {1, false}});
    EXPECT_FALSE(Session(h)->Write(1, bytes, sizeof bytes));
    EXPECT_TRUE(travik_fault::StreamFaultStruck());
    PlanStreamFault({});
    EXPECT_EQ(Session(h)->statistics.fileSize, fileSize + 4);
    TRCloseHandle(h);
}

// Before it takes memory for a text that goes on into the next containers,
// the reader measures what they hold, starting from the stream's position;
// when that position cannot be had, the text is refused.
TEST(TargetedReadFault, TextWhoseFollowingContainersCannotBeMeasuredIsRefused) {
    constexpr uint32_t kHalf = 100000;
    Bytes text = MakeObject(65, 2 * kHalf, 7);
    Put32(text, 32, 0);
    Put32(text, 40, 2 * kHalf - 48);
    Bytes bytes = FileHeaderBytes(0);
    Append(bytes, ContainerBytes(Bytes(text.begin(), text.begin() + kHalf), 0, kHalf));
    Append(bytes, ContainerBytes(Bytes(text.begin() + kHalf, text.end()), 0, kHalf));
    ScratchFile file;
    WriteBytes(file.path(), bytes);
    PlanStreamFault({travik_fault::kEveryCall, travik_fault::StreamEffect::Eio, {}});
    HANDLE h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_READ);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    KTRAppText_t record{};
    ASSERT_TRUE(TRPeekObject(h, &record.header.base));
    PlanStreamFault({travik_fault::kPositionQuery, travik_fault::StreamEffect::Eio, {1, false}});
    EXPECT_FALSE(TRReadObjectSecure(h, &record.header.base, sizeof record));
    EXPECT_TRUE(travik_fault::StreamFaultStruck());
    PlanStreamFault({});
    EXPECT_EQ(record.text, nullptr);
    TRCloseHandle(h);
}

// Behind a container that ends with the read buffer's first fill, the look
// for a next container reads past the buffer and goes back. When the way
// back fails for good (its seek, or the refill behind it, the second read
// from the fault on), the object before it has been read whole and reading
// ends there: nothing is delivered twice or out of place.
TEST(TargetedReadFault, ProbeThatCannotGoBackEndsReading) {
    const Bytes inside = MakeObject(200, kBlockSize - kContainerHeaderBytes, 3);
    Bytes bytes = FileHeaderBytes(0);
    Append(bytes, StoredContainer(inside));
    Append(bytes, MakeObject(200, 48, 4));
    ScratchFile file;
    WriteBytes(file.path(), bytes);
    struct Case {
        travik_fault::StreamCall call;
        uint64_t at;
    };
    for (const Case c : {Case{travik_fault::kSeek, 1}, Case{travik_fault::kRead, 2}}) {
        SCOPED_TRACE(c.call == travik_fault::kSeek ? "seek" : "refill");
        PlanStreamFault({travik_fault::kEveryCall, travik_fault::StreamEffect::Eio, {}});
        HANDLE h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_READ);
        ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
        Bytes first(inside.size());
        ASSERT_TRUE(TRPeekObject(h, AsHeader(first)));
        PlanStreamFault({c.call, travik_fault::StreamEffect::Eio, {c.at, true}});
        EXPECT_TRUE(TRReadObjectSecure(h, AsHeader(first), first.size()));
        EXPECT_TRUE(travik_fault::StreamFaultStruck());
        EXPECT_EQ(first, inside);
        EXPECT_TRUE(ReadAllObjects(h).empty());
        PlanStreamFault({});
        TRCloseHandle(h);
    }
}

// The same measuring reads the headers of containers beyond the read buffer
// from the file and then goes back; when the seek there, the read of the
// header or the way back fails, the text is refused with nothing lent.
TEST(TargetedReadFault, TextWhoseFollowingContainerHeadersCannotBeReadIsRefused) {
    constexpr uint32_t kPart = 100000;
    Bytes text = MakeObject(65, 3 * kPart, 7);
    Put32(text, 32, 0);
    Put32(text, 40, 3 * kPart - 48);
    Bytes bytes = FileHeaderBytes(0);
    for (uint32_t part = 0; part < 3; ++part) {
        Append(bytes,
               ContainerBytes(Bytes(text.begin() + part * kPart, text.begin() + (part + 1) * kPart),
                              0, kPart));
    }
    ScratchFile file;
    WriteBytes(file.path(), bytes);
    struct Case {
        const char* what;
        travik_fault::StreamCall call;
        uint64_t at;
    };
    for (const Case c :
         {Case{"seek there", travik_fault::kSeek, 1}, Case{"header read", travik_fault::kRead, 1},
          Case{"way back", travik_fault::kSeek, 2}}) {
        SCOPED_TRACE(c.what);
        PlanStreamFault({travik_fault::kEveryCall, travik_fault::StreamEffect::Eio, {}});
        HANDLE h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_READ);
        ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
        KTRAppText_t record{};
        ASSERT_TRUE(TRPeekObject(h, &record.header.base));
        PlanStreamFault({c.call, travik_fault::StreamEffect::Eio, {c.at, false}});
        EXPECT_FALSE(TRReadObjectSecure(h, &record.header.base, sizeof record));
        EXPECT_TRUE(travik_fault::StreamFaultStruck());
        PlanStreamFault({});
        EXPECT_EQ(record.text, nullptr);
        EXPECT_EQ(Session(h)->objectScratch.inUse, 0u);
        TRCloseHandle(h);
    }
}

// A stored container larger than what the read buffer holds is read from the
// file when it is entered; when that read fails, the container is refused
// and reading ends behind the objects before it.
TEST(TargetedReadFault, StoredContainerWhoseDataCannotBeReadEndsReading) {
    const Bytes first = MakeObject(1, 48, 1);
    Bytes objects;
    for (uint32_t n = 0; n < 4000; ++n) Append(objects, MakeObject(1, 48, n));
    Bytes bytes = FileHeaderBytes(0);
    Append(bytes, StoredContainer(first));
    Append(bytes, StoredContainer(objects));
    ScratchFile file;
    WriteBytes(file.path(), bytes);
    PlanStreamFault({travik_fault::kEveryCall, travik_fault::StreamEffect::Eio, {}});
    HANDLE h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_READ);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    KTRObjectHeaderBase_t header{};
    ASSERT_TRUE(TRPeekObject(h, &header));
    Bytes got(48);
    *AsHeader(got) = header;
    PlanStreamFault({travik_fault::kRead, travik_fault::StreamEffect::Eio, {1, true}});
    EXPECT_TRUE(TRReadObjectSecure(h, AsHeader(got), got.size()));
    EXPECT_EQ(got, first);
    EXPECT_FALSE(TRPeekObject(h, &header));
    EXPECT_TRUE(travik_fault::StreamFaultStruck());
    PlanStreamFault({});
    TRCloseHandle(h);
}

// Attributes larger than the write buffer make the comment section emit a
// container of its own while it is written; when the file takes no more
// bytes from then on, closing fails and a reader finds no attributes.
TEST(TargetedWriteFault, CommentSectionThatCannotBeWrittenFailsTheClose) {
    ScratchFile file;
    PlanStreamFault({travik_fault::kEveryCall, travik_fault::StreamEffect::Eio, {}});
    HANDLE h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_WRITE);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    const std::wstring value(30000, L'v');
    ASSERT_TRUE(TRSetCommentAttributeString(h, L"first", value.c_str()));
    ASSERT_TRUE(TRSetCommentAttributeString(h, L"second", value.c_str()));
    // The first write is the index part's container.
    PlanStreamFault({travik_fault::kWrite, travik_fault::StreamEffect::Eio, {2, true}});
    EXPECT_FALSE(TRCloseHandle(h));
    EXPECT_TRUE(travik_fault::StreamFaultStruck());
    PlanStreamFault({});
    h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_READ);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    uint32_t count = 99;
    ASSERT_TRUE(TRGetNumCommentAttributes(h, &count));
    EXPECT_EQ(count, 0u);
    TRCloseHandle(h);
}

// Thousands of metadata records give the index part more positions than a
// write buffer holds, so writing it at closing emits a container of its own;
// when the file takes no more bytes from there on, closing fails, and the
// records are still found by reading from the start.
TEST(TargetedWriteFault, IndexPartLargerThanTheWriteBufferThatCannotBeWrittenFailsTheClose) {
    constexpr uint32_t kRecords = 9000;
    ScratchFile file;
    PlanStreamFault({travik_fault::kEveryCall, travik_fault::StreamEffect::Eio, {}});
    HANDLE h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_WRITE);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    for (uint32_t n = 0; n < kRecords; ++n) {
        const char data = static_cast<char>('a' + n % 26);
        ASSERT_TRUE(TRWriteMetadata(h, &data, 1, 1));
    }
    ASSERT_TRUE(TRFlushFileBuffers(h, 1));
    PlanStreamFault({travik_fault::kWrite, travik_fault::StreamEffect::Eio, {1, true}});
    EXPECT_FALSE(TRCloseHandle(h));
    EXPECT_TRUE(travik_fault::StreamFaultStruck());
    PlanStreamFault({});
    h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_READ);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    int calls = 0;
    EXPECT_TRUE(TREnumMetadata(h, CountCalls, &calls));
    EXPECT_EQ(calls, static_cast<int>(kRecords));
    TRCloseHandle(h);
}

}  // namespace
}  // namespace travik_test
