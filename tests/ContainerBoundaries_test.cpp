// An object that begins in one container and ends in the next: its rest is
// read only from a container that holds exactly what its header states. A
// damaged header of that container ends reading at the object; its bytes
// are never handed out as the object's rest.
#include <gtest/gtest.h>

#include "LayoutBytes.h"
#include "TestFiles.h"
#include "travik.h"

namespace travik_test {
namespace {

constexpr uint32_t kFrames = 3000;
constexpr uint32_t kFrameSize = 48;
// The frame that the first container's end cuts in two.
constexpr uint32_t kSplitFrame = kBlockSize / kFrameSize;

class ContainerBoundaryTest : public ::testing::TestWithParam<uint32_t> {
protected:
    static void SetUpTestSuite() {
        ScratchFile path;
        HANDLE h = TRCreateFile(path.c_str(), TRAVIK_ACCESS_WRITE);
        ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
        for (uint32_t i = 0; i < kFrames; ++i) {
            frames_.push_back(MakeObject(1, kFrameSize, i));
            ASSERT_TRUE(TRWriteObject(h, AsHeader(frames_.back())));
        }
        ASSERT_TRUE(TRCloseHandle(h));
        file_ = ReadBytes(path.path());
        const auto containers = ParseContainers(file_, kFileHeaderBytes, file_.size());
        ASSERT_GE(containers.size(), 2u);
        second_ = containers[1].offset;
    }

    static std::vector<Bytes> frames_;
    static Bytes file_;
    static uint64_t second_;
};

std::vector<Bytes> ContainerBoundaryTest::frames_;
Bytes ContainerBoundaryTest::file_;
uint64_t ContainerBoundaryTest::second_ = 0;

// Each bit of the byte of the second container's header flipped in turn:
// every object read is the one written there, and reading stops at the
// split frame (192 of 10000 random corruptions once gave it back with the
// bytes "10 00 01 00" of the container header as its id).
TEST_P(ContainerBoundaryTest, DamagedHeaderOfTheNextContainerEndsReadingAtTheSplitObject) {
    const uint32_t byte = GetParam();
    for (int bit = 0; bit < 8; ++bit) {
        SCOPED_TRACE("bit " + std::to_string(bit));
        Bytes damaged = file_;
        damaged[second_ + byte] ^= static_cast<uint8_t>(1u << bit);
        ScratchFile path;
        WriteBytes(path.path(), damaged);
        HANDLE h = TRCreateFile(path.c_str(), TRAVIK_ACCESS_READ);
        ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
        const std::vector<Bytes> objects = ReadAllObjects(h);
        EXPECT_EQ(objects.size(), kSplitFrame);
        for (size_t i = 0; i < objects.size() && i < frames_.size(); ++i) {
            ASSERT_EQ(objects[i], frames_[i]) << "object " << i;
        }
        EXPECT_TRUE(TRCloseHandle(h));
    }
}

// signature, objectSize, objectType, compressionMethod
INSTANTIATE_TEST_SUITE_P(HeaderBytes, ContainerBoundaryTest,
                         ::testing::Values(0u, 8u, 9u, 12u, 16u, 17u, 18u, 19u),
                         [](const auto& info) { return "Byte" + std::to_string(info.param); });

// An empty container between the two parts of an object: behind it lies
// the header of the container with the rest, and those bytes are never read
// as the object's body.
TEST(ContainerBoundary, EmptyContainerInsideAnObjectInventsNothing) {
    const Bytes object = MakeObject(1, 48, 5);
    for (const uint32_t method : {0u, 2u}) {
        SCOPED_TRACE(method == 0 ? "stored" : "deflated");
        const int level = method == 0 ? 0 : 6;
        Bytes file = FileHeaderBytes(static_cast<uint8_t>(level));
        Append(file, ExpectedContainer(object.data(), 16, level));
        Append(file, ExpectedContainer(object.data(), 0, level));
        Append(file, ExpectedContainer(object.data() + 16, 32, level));
        ScratchFile path;
        WriteBytes(path.path(), file);
        HANDLE h = TRCreateFile(path.c_str(), TRAVIK_ACCESS_READ);
        ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
        const std::vector<Bytes> objects = ReadAllObjects(h);
        EXPECT_TRUE(objects.empty() || objects == std::vector<Bytes>{object});
        EXPECT_TRUE(TRCloseHandle(h));
    }
}

// A container that ends exactly where the read buffer's first fill ends,
// followed by an object outside any container: looking for a next container
// reads past the buffer, and the reader goes back to where it stood, so
// both objects read whole.
Bytes ContainerToTheBufferEndThenABareObject(const Bytes& inside, const Bytes& bare) {
    Bytes file = FileHeaderBytes(0);
    Append(file, StoredContainer(inside));
    Append(file, bare);
    return file;
}

TEST(ContainerBoundary, ObjectBehindAContainerThatEndsWithTheReadBufferReadsWhole) {
    const Bytes inside = MakeObject(200, kBlockSize - kContainerHeaderBytes, 3);
    const Bytes bare = MakeObject(200, 48, 4);
    const Bytes file = ContainerToTheBufferEndThenABareObject(inside, bare);
    ASSERT_EQ(file.size(), kFileHeaderBytes + kBlockSize + bare.size());
    ScratchFile path;
    WriteBytes(path.path(), file);
    HANDLE h = TRCreateFile(path.c_str(), TRAVIK_ACCESS_READ);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    EXPECT_EQ(ReadAllObjects(h), (std::vector<Bytes>{inside, bare}));
    EXPECT_TRUE(TRCloseHandle(h));
}

// An object of a type the library does not interpret, read into a record
// shorter than it: the caller gets its leading bytes and the rest is passed
// over. Where the rest lies in a container that cannot be unpacked, the read
// fails and leaves the caller's record zero behind the base header.
TEST(ContainerBoundary, ShortReadOfAnObjectWhoseRestCannotBeUnpackedFails) {
    const Bytes object = MakeObject(200, 100, 5);
    Bytes file = FileHeaderBytes(0);
    Append(file, StoredContainer(Bytes(object.begin(), object.begin() + 40)));
    Append(file, ContainerBytes({0x78, 0x9C, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                                travik::kMethodDeflate, 60));
    ScratchFile path;
    WriteBytes(path.path(), file);
    for (const size_t size : {size_t(16), size_t(24)}) {
        SCOPED_TRACE(size);
        HANDLE h = TRCreateFile(path.c_str(), TRAVIK_ACCESS_READ);
        ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
        Bytes record(32, 0xEE);
        ASSERT_TRUE(TRPeekObject(h, AsHeader(record)));
        EXPECT_FALSE(TRReadObjectSecure(h, AsHeader(record), size));
        EXPECT_EQ(Bytes(record.begin(), record.begin() + 16),
                  Bytes(object.begin(), object.begin() + 16));
        EXPECT_EQ(Bytes(record.begin() + 16, record.begin() + size), Bytes(size - 16, 0));
        EXPECT_EQ(Bytes(record.begin() + size, record.end()), Bytes(32 - size, 0xEE))
            << "nothing beyond the caller's size";
        EXPECT_EQ(Statistics(h).objectsRead, 0u);
        EXPECT_TRUE(TRCloseHandle(h));
    }
}

}  // namespace
}  // namespace travik_test
