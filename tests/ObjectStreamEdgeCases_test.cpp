// The object stream where its sizes meet: containers of one repeated byte
// and of a few stored bytes, an object that completes one buffer and starts
// the next, a variable-length record whose block cannot be read, and
// failures that a host with a callback learns of from the result alone.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "AccessMode.h"
#include "CallbackHost.h"
#include "LayoutBytes.h"
#include "Session.h"
#include "TestFiles.h"
#include "travik.h"
#include "travikfile.h"

namespace travik_test {
namespace {

// --- Containers of raw buffer contents ---------------------------------------

// The write buffer holds `length` bytes of one value; a flush makes them a
// container, and a second flush an empty one right behind it.
struct RawContainerCase {
    const char* name;
    uint32_t level;
    uint32_t length;
    uint32_t method;
    uint32_t largestData;  // the container's data length is at most this
    uint32_t nextAt;       // where the next container begins, from this one's
                           // start; 0 where zlib's output decides it
};

void PrintTo(const RawContainerCase& c, std::ostream* os) {
    *os << c.name;
}

class RawContainerTest : public ::testing::TestWithParam<RawContainerCase> {};

TEST_P(RawContainerTest, HoldsTheBufferAndTheNextContainerFollowsItsPadding) {
    const RawContainerCase& c = GetParam();
    const Bytes content(c.length, 0x5A);
    ScratchFile file;
    {
        WriteSession writer(file.path());
        ASSERT_TRUE(TRSetWriteOptions(writer.handle(), c.level, 0));
        ASSERT_TRUE(writer->Write(0, content.data(), c.length));
        ASSERT_TRUE(TRFlushFileBuffers(writer.handle(), 1));
        ASSERT_TRUE(TRFlushFileBuffers(writer.handle(), 1));
        EXPECT_TRUE(writer.Close());
    }
    const Bytes bytes = ReadBytes(file.path());
    const auto containers = ParseContainers(bytes, kFileHeaderBytes, Get64(bytes, 72));
    ASSERT_GE(containers.size(), 2u);
    const ContainerInfo& first = containers[0];
    const uint32_t dataLength = first.objectSize - kContainerHeaderBytes;
    EXPECT_EQ(first.method, c.method);
    EXPECT_EQ(first.uncompressedDataSize, c.length);
    EXPECT_LE(dataLength, c.largestData);
    if (c.method == travik::kMethodStored) {
        EXPECT_EQ(dataLength, c.length);
        EXPECT_EQ(
            FirstDifference(bytes, kFileHeaderBytes + kContainerHeaderBytes, content, 0, c.length),
            -1)
            << "stored as the buffer held it";
    }
    const uint32_t padding = dataLength & 3;
    const size_t dataEnd = kFileHeaderBytes + first.objectSize;
    EXPECT_EQ(Bytes(bytes.begin() + dataEnd, bytes.begin() + dataEnd + padding), Bytes(padding, 0));
    EXPECT_EQ(containers[1].offset - first.offset, kContainerHeaderBytes + dataLength + padding);
    if (c.nextAt) {
        EXPECT_EQ(containers[1].offset - first.offset, c.nextAt);
    }
    EXPECT_EQ(containers[1].uncompressedDataSize, 0u);

    // The reader unpacks the container to the same bytes; they begin with
    // no object signature, so the peek that entered it fails. (A peek into a
    // container shorter than a header goes on into the next one.)
    if (c.length < kBaseHeaderSize) return;
    Session reader(file.path(), TRAVIK_ACCESS_READ);
    KTRObjectHeaderBase_t header{};
    EXPECT_FALSE(TRPeekObject(reader.handle(), &header));
    KDataCache* unpacked = reader->containerCache;
    ASSERT_NE(unpacked, nullptr);
    EXPECT_EQ(unpacked->getCurrentPosition() + unpacked->getCachedByteCount(), c.length);
    EXPECT_EQ(
        Bytes(unpacked->getCacheForCompressor(), unpacked->getCacheForCompressor() + c.length),
        content);
}

INSTANTIATE_TEST_SUITE_P(
    Buffers, RawContainerTest,
    ::testing::Values(
        // Deflate shrinks a full buffer of one value to a few hundred bytes.
        RawContainerCase{"FullBufferOfOneValueDeflated", 6, kBlockSize, travik::kMethodDeflate,
                         1024, 0},
        RawContainerCase{"FullBufferStored", 0, kBlockSize, travik::kMethodStored, kBlockSize,
                         32 + kBlockSize},
        RawContainerCase{"FiveBytesStored", 0, 5, travik::kMethodStored, 5, 38},
        RawContainerCase{"SixBytesStored", 0, 6, travik::kMethodStored, 6, 40},
        RawContainerCase{"SevenBytesStored", 0, 7, travik::kMethodStored, 7, 42}),
    [](const auto& info) { return std::string(info.param.name); });

// --- An object that completes the buffer and starts the next ---------------

TEST(ObjectAcrossTheBufferEnd, CompletesOneContainerAndStartsTheNextBuffer) {
    constexpr uint32_t kRoomLeft = 100;
    Bytes filler = MakeObject(1, kBlockSize - kRoomLeft, 1);
    Bytes object = MakeObject(1, 200, 2);
    ScratchFile file;
    {
        WriteSession writer(file.path());
        ASSERT_TRUE(TRWriteObject(writer.handle(), AsHeader(filler)));
        const KTRFileStatistics_t before = Statistics(writer.handle());
        ASSERT_EQ(before.fileSize, kFileHeaderBytes) << "nothing emitted yet";

        ASSERT_TRUE(TRWriteObject(writer.handle(), AsHeader(object)));
        const KTRFileStatistics_t after = Statistics(writer.handle());
        EXPECT_EQ(after.objectCount, before.objectCount + 1);
        EXPECT_EQ(after.uncompressedFileSize, before.uncompressedFileSize + 200 + 32);
        EXPECT_EQ(writer->writeCache->getCachedByteCount(), 200 - kRoomLeft);

        Bytes block = filler;
        block.insert(block.end(), object.begin(), object.begin() + kRoomLeft);
        const Bytes container = ExpectedContainer(block.data(), block.size(), 6);
        EXPECT_EQ(after.fileSize, kFileHeaderBytes + container.size());
        EXPECT_EQ(writer->positionOfLastContainer, kFileHeaderBytes + container.size());
        EXPECT_EQ(FirstDifference(ReadBytes(file.path()), kFileHeaderBytes, container, 0,
                                  container.size()),
                  -1);
        EXPECT_TRUE(writer.Close());
    }
    Session reader(file.path(), TRAVIK_ACCESS_READ);
    EXPECT_EQ(ReadAllObjects(reader.handle()), (std::vector<Bytes>{filler, object}));
}

// --- A variable-length record whose read fails ----------------------------

// An environment variable with a 5-byte name and 3 bytes of value, 56 bytes
// in the file; the file holds the first `kept` of them in a stored
// container, then, when `rest` is set, a container whose data do not
// inflate in place of the rest.
struct FailedRecordReadCase {
    const char* name;
    uint32_t kept;
    bool rest;
};

void PrintTo(const FailedRecordReadCase& c, std::ostream* os) {
    *os << c.name;
}

class FailedRecordReadTest : public ::testing::TestWithParam<FailedRecordReadCase> {};

TEST_P(FailedRecordReadTest, LeavesObjectSizeInTheMemoryConventionAndNothingLent) {
    const FailedRecordReadCase& c = GetParam();
    const Bytes object = EnvironmentVariableObject("speed", {1, 2, 3});
    Bytes bytes = FileHeaderBytes(0);
    Append(bytes, StoredContainer(Bytes(object.begin(), object.begin() + c.kept)));
    if (c.rest) {
        const Bytes unsound = {0x78, 0x9C, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        Append(bytes, ContainerBytes(unsound, travik::kMethodDeflate,
                                     static_cast<uint32_t>(object.size() - c.kept)));
    }
    ScratchFile file;
    WriteBytes(file.path(), bytes);

    Session reader(file.path(), TRAVIK_ACCESS_READ);
    KTREnvironmentVariable_t record{};
    ASSERT_TRUE(TRPeekObject(reader.handle(), &record.header.base));
    ASSERT_EQ(record.header.base.objectSize, 56u);
    EXPECT_FALSE(TRReadObjectSecure(reader.handle(), &record.header.base, sizeof record));
    EXPECT_EQ(record.header.base.objectSize, 56u + 8u);
    EXPECT_EQ(reader->objectScratch.inUse, 0u);
    EXPECT_EQ(Statistics(reader.handle()).objectsRead, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Places, FailedRecordReadTest,
    ::testing::Values(FailedRecordReadCase{"FileEndsInTheFixedPart", 40, false},
                      FailedRecordReadCase{"FileEndsBeforeTheName", 48, false},
                      FailedRecordReadCase{"FileEndsInTheValue", 54, false},
                      FailedRecordReadCase{"FixedPartGoesOnIntoAnUnsoundContainer", 40, true},
                      FailedRecordReadCase{"NameLiesInAnUnsoundContainer", 48, true},
                      FailedRecordReadCase{"ValueEndsInAnUnsoundContainer", 54, true}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Failures the host learns of from the result alone ----------------------

TEST(SilentFailure, RefusedWritesGiveNoMessage) {
    ScratchFile file;
    TextReceiver receiver;
    HANDLE h = OpenWithReceiver(file.path(), travik::kAccessWrite, receiver);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);

    char name[] = "speed";
    KTREnvironmentVariable_t variable{};
    variable.header.base = {TRAVIK_OBJECT_SIGNATURE, kObjectHeaderSize, 1, 56 + 5, 6};
    variable.nameLength = 5;
    EXPECT_FALSE(TRWriteObject(h, &variable.header.base)) << "a name without its buffer";
    variable.name = name;
    variable.header.base.objectSize = 56 + 5 + 1;
    EXPECT_FALSE(TRWriteObject(h, &variable.header.base)) << "objectSize one too large";
    Bytes tooShort = MakeObject(1, 48, 1);
    Put32(tooShort, 8, 8);
    EXPECT_FALSE(TRWriteObject(h, AsHeader(tooShort))) << "objectSize below the base header";
    Bytes container = MakeObject(10, 48, 2);
    EXPECT_FALSE(TRWriteObject(h, AsHeader(container))) << "a container of the host's";

    // A level that zlib refuses: the buffer cannot go out for the object
    // that needs room behind it.
    Bytes large = MakeObject(1, kBlockSize + 1, 3);
    static_cast<KTRFile*>(h)->fileHeader.compressionLevel = 10;
    EXPECT_FALSE(TRWriteObject(h, AsHeader(large)));
    EXPECT_FALSE(TRFlushFileBuffers(h, 1));
    static_cast<KTRFile*>(h)->fileHeader.compressionLevel = 6;

    EXPECT_EQ(receiver.texts, std::vector<std::string>{});
    TRCloseHandle(h);
    EXPECT_EQ(receiver.texts, std::vector<std::string>{});
}

// Damage behind a sound first object: the call that meets it fails, and
// the host hears nothing of it.
struct SilentReadCase {
    const char* name;
    Bytes damage;  // the containers behind the sound object
};

void PrintTo(const SilentReadCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<SilentReadCase> SilentReadCases() {
    Bytes badSignature = MakeObject(1, 48, 2);
    badSignature[3] = 'X';
    Bytes belowSixteen = MakeObject(1, 48, 3, travik::kBaseHeaderSize);
    Put32(belowSixteen, 8, 12);
    const Bytes cut = MakeObject(1, 100, 4);
    const Bytes unsound = {0x78, 0x9C, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    return {
        {"BadSignature", StoredContainer(badSignature)},
        {"ObjectSizeBelowSixteen", StoredContainer(belowSixteen)},
        {"FileEndsInsideTheObject", StoredContainer(Bytes(cut.begin(), cut.begin() + 60))},
        {"ContainerThatDoesNotInflate", ContainerBytes(unsound, travik::kMethodDeflate, 48)},
        {"ContainerHeaderSizeNotSixteen",
         [] {
             Bytes container = StoredContainer(MakeObject(1, 48, 5));
             Put16(container, 4, 32);
             return container;
         }()},
    };
}

class SilentReadTest : public ::testing::TestWithParam<SilentReadCase> {};

TEST_P(SilentReadTest, FailsWithoutAMessage) {
    const Bytes sound = MakeObject(1, 48, 1);
    Bytes bytes = FileHeaderBytes(0);
    Append(bytes, StoredContainer(sound));
    Append(bytes, GetParam().damage);
    ScratchFile file;
    WriteBytes(file.path(), bytes);

    TextReceiver receiver;
    HANDLE h = OpenWithReceiver(file.path(), travik::kAccessRead, receiver);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    Bytes record(256, 0);
    bool failed = false;
    for (int object = 0; object < 2 && !failed; ++object) {
        if (!TRPeekObject(h, AsHeader(record))) {
            failed = true;
        } else if (!TRReadObjectSecure(h, AsHeader(record), record.size())) {
            failed = true;
            EXPECT_FALSE(TRSkipObject(h, AsHeader(record)));
        }
    }
    EXPECT_TRUE(failed);
    EXPECT_EQ(Statistics(h).objectsRead, 1u);
    TRCloseHandle(h);
    EXPECT_EQ(receiver.texts, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Damage, SilentReadTest, ::testing::ValuesIn(SilentReadCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace travik_test
