// Files that claim far more than they hold: containers that claim
// gigabytes, objects that claim more than the containers behind them hold,
// and the largest container and object a reader believes. Whatever a file
// claims, the buffers of a session follow the bytes that are there and stay
// within the limits of FormatConstants.h; the files are sparse, so the tests
// neither write nor allocate what the files claim.
#include <gtest/gtest.h>

#include <functional>

#include "LayoutBytes.h"
#include "TestFiles.h"
#include "travik.h"
#include "travikfile.h"

namespace travik_test {
namespace {

using travik::kLargestContainerData;
using travik::kLargestObject;

constexpr uint64_t kDataStart = kFileHeaderBytes + kContainerHeaderBytes;

// Bytes the session holds in its own buffers.
uint64_t HeldBytes(HANDLE h) {
    const auto* file = static_cast<const KTRFile*>(h);
    uint64_t held = uint64_t(file->objectScratch.capacity) + file->preReadBuffer.capacity;
    if (file->readCache) held += file->readCache->getCacheSize();
    if (file->containerCache) held += file->containerCache->getCacheSize();
    return held;
}

// The 32-byte header of an object of the type and size; for an
// environment variable, given a name length, followed by its lengths.
Bytes ObjectHead(uint32_t type, uint32_t objectSize, uint32_t nameLength = 0) {
    Bytes head = MakeObject(type, 48, 1);
    Put32(head, 8, objectSize);
    Put32(head, 32, nameLength);
    Put32(head, 36, 0);
    if (nameLength == 0) head.resize(32);
    return head;
}

// A stored container whose data, dataLength bytes, begin with the given
// bytes; the rest is a hole.
Bytes StoredContainerHead(uint32_t dataLength, const Bytes& start) {
    Bytes head = ContainerBytes(start, 0, dataLength);
    Put32(head, 8, kContainerHeaderBytes + dataLength);
    head.resize(kContainerHeaderBytes + start.size());
    return head;
}

Bytes Zeros(size_t n) {
    return Bytes(n, 0);
}

struct SparseFile {
    std::vector<Piece> pieces;
    uint64_t length;
};

// Each way a host gets at an object; true when it got one.
struct ReadPath {
    const char* name;
    std::function<bool(HANDLE)> run;
};

bool PeekAndRead(HANDLE h) {
    Bytes record(64);
    return TRPeekObject(h, AsHeader(record)) &&
           TRReadObjectSecure(h, AsHeader(record), record.size()) &&
           TRFreeObject(h, AsHeader(record));
}

const ReadPath kReadPaths[] = {
    {"Read", PeekAndRead},
    {"Skip",
     [](HANDLE h) {
         KTRObjectHeaderBase_t header{};
         return TRPeekObject(h, &header) && TRSkipObject(h, &header);
     }},
    {"SeekTime", [](HANDLE h) { return TRSeekTime(h, 0, nullptr, nullptr, 0) != 0; }},
    {"PeekTimestamp",
     [](HANDLE h) {
         KTRObjectHeaderBase_t header{};
         uint64_t time = 0;
         return TRPeekObject(h, &header) && TRPeekTimestamp(h, &header, &time);
     }},
};

class MemoryBoundsTest : public ::testing::Test {
protected:
    // Opens the file for reading and runs every read path on a fresh session;
    // expects each to get an object or not, and returns the most bytes a
    // session held.
    uint64_t RunEveryPath(const SparseFile& file, bool readable) {
        WriteSparse(path_.path(), file.pieces, file.length);
        uint64_t most = 0;
        for (const ReadPath& readPath : kReadPaths) {
            SCOPED_TRACE(readPath.name);
            HANDLE h = TRCreateFile(path_.c_str(), TRAVIK_ACCESS_READ);
            EXPECT_NE(h, TRAVIK_INVALID_HANDLE);
            if (h == TRAVIK_INVALID_HANDLE) return most;
            EXPECT_EQ(readPath.run(h), readable);
            most = std::max(most, HeldBytes(h));
            EXPECT_TRUE(TRCloseHandle(h));
        }
        return most;
    }

    ScratchFile path_;
};

// What a session holds when nothing can be read: its read buffer and the
// first container buffer, and a few small blocks.
constexpr uint64_t kIdleBytes = 1u << 20;

// A stored container with only the 32-byte header of an object that claims
// objectSize, then a stored container of 2,084,976 zero bytes: a plain read
// once took 5.7 MB, a time search or a timestamp peek 2.1 GB (a buffer of
// the claim rounded up to a power of two, and cleared). The claim is
// refused, also below the largest object, because the stored containers
// behind it hold fewer bytes.
struct StoredClaimCase {
    const char* name;
    uint32_t type;
    uint32_t objectSize;
};

class StoredClaimTest : public MemoryBoundsTest,
                        public ::testing::WithParamInterface<StoredClaimCase> {};

TEST_P(StoredClaimTest, IsRefusedWithoutTakingMemoryForIt) {
    const StoredClaimCase& c = GetParam();
    Bytes file = FileHeaderBytes(0);
    Append(file, ContainerBytes(ObjectHead(c.type, c.objectSize), 0, 32));
    Append(file, ContainerBytes(Zeros(2084976), 0, 2084976));
    // Passing over the object may enter the second container: its data are
    // there to be held.
    EXPECT_LT(RunEveryPath({{{0, file}}, file.size()}, false), kIdleBytes + file.size());
}

INSTANTIATE_TEST_SUITE_P(
    Claims, StoredClaimTest,
    ::testing::Values(StoredClaimCase{"Can", 1, 0x7FFFFF00u},
                      StoredClaimCase{"EnvironmentVariable", 8, 0x7FFFFF00u},
                      StoredClaimCase{"BeyondTheTable", 200, 0x7FFFFF00u},
                      StoredClaimCase{"CanBelowTheLargestObject", 1, 8u << 20},
                      StoredClaimCase{"EnvironmentVariableBelowTheLargestObject", 8, 8u << 20},
                      StoredClaimCase{"BeyondTheTableBelowTheLargestObject", 200, 8u << 20}),
    [](const auto& info) { return std::string(info.param.name); });

// One deflated container that claims 0xFFFFFFFF bytes behind 4.2 MB of
// data: every read path once took 4 GiB for it.
TEST_F(MemoryBoundsTest, DeflatedContainerClaimingFourGigabytesIsRefused) {
    Bytes head = ContainerBytes(Bytes(), 2, 0xFFFFFFFFu);
    const uint32_t dataLength = 4200000;
    Put32(head, 8, kContainerHeaderBytes + dataLength);
    EXPECT_LT(
        RunEveryPath({{{0, FileHeaderBytes(6)}, {kFileHeaderBytes, head}}, kDataStart + dataLength},
                     false),
        kIdleBytes);
}

// An environment variable with a name of 1 GiB in a file of 1.2 MB: 8193
// deflated containers of zeros would yield it. Reading once took 2 GiB, a
// time search 3 GiB.
TEST_F(MemoryBoundsTest, EnvironmentVariableWithAGigabyteNameIsRefused) {
    const uint32_t nameLength = 1u << 30;
    Bytes first = ObjectHead(6, 48 + nameLength, nameLength);
    first.resize(kBlockSize);
    Bytes file = FileHeaderBytes(6);
    Append(file, ExpectedContainer(first.data(), first.size(), 6));
    const Bytes zeros = Zeros(kBlockSize);
    const Bytes container = ExpectedContainer(zeros.data(), zeros.size(), 6);
    for (uint32_t i = 0; i < nameLength / kBlockSize; ++i) Append(file, container);
    EXPECT_LT(RunEveryPath({{{0, file}}, file.size()}, false), kIdleBytes);
}

// The largest container and the largest object read; one byte more is
// refused.
struct BoundCase {
    const char* name;
    std::function<SparseFile()> file;
    bool readable;
    uint64_t mostHeld;
};

class BoundTest : public MemoryBoundsTest, public ::testing::WithParamInterface<BoundCase> {};

TEST_P(BoundTest, HoldsAtMostWhatTheBoundAllows) {
    const BoundCase& c = GetParam();
    EXPECT_LE(RunEveryPath(c.file(), c.readable), c.mostHeld);
}

// A stored container of dataLength bytes that begins with an object of
// objectSize bytes of a type beyond the table.
SparseFile StoredContainer(uint32_t dataLength, uint32_t objectSize) {
    return {{{0, FileHeaderBytes(0)},
             {kFileHeaderBytes, StoredContainerHead(dataLength, ObjectHead(200, objectSize))}},
            kDataStart + dataLength};
}

// A deflated container of uncompressedDataSize zero bytes that begin with an
// object of objectSize bytes of a type beyond the table.
SparseFile DeflatedContainer(uint32_t uncompressedDataSize, uint32_t objectSize) {
    Bytes data = Zeros(uncompressedDataSize);
    const Bytes head = ObjectHead(200, objectSize);
    std::copy(head.begin(), head.end(), data.begin());
    Bytes file = FileHeaderBytes(9);
    Append(file, ExpectedContainer(data.data(), data.size(), 9));
    return {{{0, file}}, file.size()};
}

// An environment variable of objectSize bytes whose name fills it, in a
// stored container of the largest size and, for the rest, a second one.
SparseFile LargeEnvironmentVariable(uint32_t objectSize) {
    const uint32_t nameLength = objectSize - 48;
    const uint64_t withPadding = uint64_t(objectSize) + (nameLength & 3);
    const Bytes head = ObjectHead(6, objectSize, nameLength);
    std::vector<Piece> pieces{{0, FileHeaderBytes(0)},
                              {kFileHeaderBytes, StoredContainerHead(kLargestContainerData, head)}};
    uint64_t end = kDataStart + kLargestContainerData;
    if (withPadding > kLargestContainerData) {
        const auto rest = static_cast<uint32_t>(withPadding - kLargestContainerData);
        pieces.push_back({end, ContainerBytes(Zeros(rest), 0, rest)});
        end += kContainerHeaderBytes + rest + (rest & 3);
    }
    return {pieces, end};
}

constexpr uint64_t kMiB = 1u << 20;

INSTANTIATE_TEST_SUITE_P(
    LargestSizes, BoundTest,
    ::testing::Values(
        BoundCase{"StoredContainerAtTheBound",
                  [] { return StoredContainer(kLargestContainerData, 64); }, true, 18 * kMiB},
        BoundCase{"StoredContainerBeyondTheBound",
                  [] { return StoredContainer(kLargestContainerData + 4, 64); }, false, kIdleBytes},
        BoundCase{"DeflatedContainerAtTheBound",
                  [] { return DeflatedContainer(kLargestContainerData, 64); }, true, 18 * kMiB},
        BoundCase{"DeflatedContainerBeyondTheBound",
                  [] { return DeflatedContainer(kLargestContainerData + 1, 64); }, false,
                  kIdleBytes},
        BoundCase{"ObjectAtTheBound", [] { return LargeEnvironmentVariable(kLargestObject); }, true,
                  66 * kMiB},
        BoundCase{"ObjectBeyondTheBound",
                  [] { return LargeEnvironmentVariable(kLargestObject + 1); }, false, 18 * kMiB}),
    [](const auto& info) { return std::string(info.param.name); });

// What a writer puts in a file must not be beyond what readers believe: a
// host object larger than the largest object is refused, with nothing
// written and nothing counted; one of that size is written and reads back.
TEST_F(MemoryBoundsTest, WriterRefusesAnObjectLargerThanReadersBelieve) {
    HANDLE h = TRCreateFile(path_.c_str(), TRAVIK_ACCESS_WRITE);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    ASSERT_TRUE(TRSetWriteOptions(h, 0, 0));
    Bytes largest = MakeObject(200, kLargestObject, 1);
    Bytes beyond = MakeObject(200, kLargestObject + 1, 2);
    EXPECT_FALSE(TRWriteObject(h, AsHeader(beyond)));
    EXPECT_EQ(Statistics(h).objectCount, 0u);
    EXPECT_TRUE(TRWriteObject(h, AsHeader(largest)));
    EXPECT_TRUE(TRCloseHandle(h));

    h = TRCreateFile(path_.c_str(), TRAVIK_ACCESS_READ);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    EXPECT_EQ(ReadAllObjects(h), std::vector<Bytes>{largest});
    EXPECT_TRUE(TRCloseHandle(h));
}

}  // namespace
}  // namespace travik_test
