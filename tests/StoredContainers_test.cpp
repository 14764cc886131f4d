// Stored containers across the read buffer's fills. The files here are
// laid out byte by byte, so that containers of chosen sizes meet the fills
// at chosen places: a full container whose data the first fill holds only
// the beginning of, one that ends with the fill, padding behind the fill,
// deflated containers between stored ones.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "LayoutBytes.h"
#include "SampleRecording.h"
#include "TestFiles.h"
#include "travik.h"
#include "travikfile.h"

namespace travik_test {
namespace {

constexpr uint32_t kFrameSize = 48;

struct Chunk {
    uint32_t length;  // object bytes the container holds
    uint32_t method;
};

// Objects of 48 bytes (the last one up to 95) whose bytes add up to total;
// the time stamp of object i is i microseconds.
std::vector<Bytes> Frames(uint64_t total) {
    std::vector<Bytes> frames;
    const uint64_t count = total / kFrameSize;
    for (uint64_t i = 0; i < count; ++i) {
        const uint32_t size =
            i + 1 == count ? kFrameSize + uint32_t(total % kFrameSize) : kFrameSize;
        frames.push_back(
            MakeObject(200, size, uint32_t(i), kObjectHeaderSize, TRAVIK_TIME_ONE_NANS, i * 1000));
    }
    return frames;
}

// The objects' bytes cut into containers of the chunks' lengths.
struct LaidOutFile {
    std::vector<Bytes> objects;
    Bytes bytes;
    std::vector<uint64_t> containerStarts;
};

LaidOutFile LayOut(const std::vector<Chunk>& chunks) {
    uint64_t total = 0;
    for (const Chunk& chunk : chunks) total += chunk.length;
    LaidOutFile file;
    file.objects = Frames(total);
    Bytes stream;
    for (const Bytes& object : file.objects) Append(stream, object);
    file.bytes = FileHeaderBytes(0);
    size_t at = 0;
    for (const Chunk& chunk : chunks) {
        const Bytes data(stream.begin() + at, stream.begin() + at + chunk.length);
        file.containerStarts.push_back(file.bytes.size());
        Append(file.bytes, chunk.method == travik::kMethodStored
                               ? StoredContainer(data)
                               : ExpectedContainer(data.data(), data.size(), 6));
        at += chunk.length;
    }
    return file;
}

const KTRFile& Session(HANDLE h) {
    return *static_cast<const KTRFile*>(h);
}

class StoredContainers : public ::testing::Test {
protected:
    HANDLE Open(const LaidOutFile& laidOut) {
        WriteBytes(file_.path(), laidOut.bytes);
        HANDLE h = TRCreateFile(file_.c_str(), TRAVIK_ACCESS_READ);
        EXPECT_NE(h, TRAVIK_INVALID_HANDLE);
        return h;
    }
    // Peeks and skips every object; the number skipped.
    static size_t SkipAll(HANDLE h) {
        KTRObjectHeaderBase_t header{};
        size_t skipped = 0;
        while (TRPeekObject(h, &header) && TRSkipObject(h, &header)) ++skipped;
        return skipped;
    }

    ScratchFile file_;
};

constexpr Chunk Stored(uint32_t length) {
    return {length, travik::kMethodStored};
}
constexpr Chunk Deflated(uint32_t length) {
    return {length, travik::kMethodDeflate};
}

struct LayoutCase {
    const char* name;
    std::vector<Chunk> chunks;
};

class StoredLayouts : public StoredContainers, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(StoredLayouts, EveryObjectReadsAndSkipsAsWritten) {
    const LaidOutFile laidOut = LayOut(GetParam().chunks);
    HANDLE h = Open(laidOut);
    EXPECT_EQ(ReadAllObjects(h), laidOut.objects);
    EXPECT_EQ(Statistics(h).objectsRead, laidOut.objects.size());
    TRCloseHandle(h);
    h = Open(laidOut);
    EXPECT_EQ(SkipAll(h), laidOut.objects.size());
    TRCloseHandle(h);
}

// 131072 object bytes make a container of 131104 bytes, which the first
// fill of 131072 bytes behind the file header holds only part of.
const LayoutCase kLayouts[] = {
    {"OneFullContainer", {Stored(kBlockSize)}},
    {"FullContainersInARow", {Stored(kBlockSize), Stored(kBlockSize), Stored(kBlockSize)}},
    {"ContainerThatEndsWithTheFirstFill", {Stored(kBlockSize - 32), Stored(kBlockSize)}},
    {"PaddingBehindTheFirstFill", {Stored(kBlockSize - 33), Stored(kBlockSize - 1)}},
    {"OddSizes",
     {Stored(1000), Stored(kBlockSize - 1), Stored(5), Stored(kBlockSize), Stored(77777)}},
    // At an object boundary: no object goes on behind an empty container.
    {"EmptyContainerBetween", {Stored(10 * kFrameSize), Stored(0), Stored(kBlockSize)}},
    {"DeflatedBetweenStored", {Stored(kBlockSize), Deflated(kBlockSize), Stored(kBlockSize)}},
    {"StoredAfterDeflated", {Deflated(1000), Stored(kBlockSize), Deflated(kBlockSize)}},
};

INSTANTIATE_TEST_SUITE_P(Files, StoredLayouts, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoredContainers, ObjectAcrossTwoContainersReadsWholeAndNamesTheSecond) {
    // Object 2730 begins 32 bytes before the first container's end.
    const LaidOutFile laidOut = LayOut({Stored(kBlockSize), Stored(kBlockSize)});
    const size_t split = kBlockSize / kFrameSize;
    HANDLE h = Open(laidOut);
    KTRObjectHeaderBase_t header{};
    for (size_t i = 0; i < split; ++i) {
        ASSERT_TRUE(TRPeekObject(h, &header));
        ASSERT_TRUE(TRSkipObject(h, &header));
    }
    EXPECT_EQ(Session(h).positionOfLastContainer, laidOut.containerStarts[0]);
    Bytes object(kFrameSize);
    ASSERT_TRUE(TRPeekObject(h, AsHeader(object)));
    ASSERT_TRUE(TRReadObjectSecure(h, AsHeader(object), object.size()));
    EXPECT_EQ(object, laidOut.objects[split]);
    EXPECT_EQ(Session(h).positionOfLastContainer, laidOut.containerStarts[1]);
    TRCloseHandle(h);
}

TEST_F(StoredContainers, RestorePointInsideAContainerLeadsBackToTheSameObjects) {
    const LaidOutFile laidOut =
        LayOut({Stored(kBlockSize), Stored(kBlockSize), Stored(kBlockSize), Stored(1000)});
    HANDLE h = Open(laidOut);
    const size_t mark = 3000;  // inside the second container
    ASSERT_EQ(ReadObjectImages(h, mark).size(), mark);
    uint32_t id = 0;
    ASSERT_TRUE(TRSetRestorePoint(h, &id));
    const std::vector<Bytes> behind(laidOut.objects.begin() + mark,
                                    laidOut.objects.begin() + mark + 100);
    EXPECT_EQ(ReadObjectImages(h, 100), behind);
    // Left inside the third container.
    ASSERT_EQ(ReadObjectImages(h, 3000).size(), 3000u);
    ASSERT_TRUE(TRMoveToRestorePoint(h, id));
    EXPECT_EQ(ReadObjectImages(h, 100), behind);
    EXPECT_EQ(ReadAllObjects(h).size(), laidOut.objects.size() - mark - 100);
    TRCloseHandle(h);
}

TEST_F(StoredContainers, TimeSeekFindsAnObjectInsideAContainer) {
    // Written by the library at level 0, so that the file has an index.
    const std::vector<Bytes> frames = Frames(4 * uint64_t(kBlockSize));
    HANDLE out = TRCreateFile(file_.c_str(), TRAVIK_ACCESS_WRITE);
    ASSERT_NE(out, TRAVIK_INVALID_HANDLE);
    ASSERT_TRUE(TRSetWriteOptions(out, 0, 0));
    for (const Bytes& frame : frames) {
        Bytes copy = frame;
        ASSERT_TRUE(TRWriteObject(out, AsHeader(copy)));
    }
    ASSERT_TRUE(TRCloseHandle(out));

    HANDLE h = TRCreateFile(file_.c_str(), TRAVIK_ACCESS_READ);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    for (const size_t target : {size_t(5000), size_t(100), size_t(8000)}) {
        SCOPED_TRACE(target);
        ASSERT_TRUE(TRSeekTime(h, target * 1000, nullptr, nullptr, 0));
        EXPECT_EQ(ReadObjectImages(h, 2),
                  std::vector<Bytes>(frames.begin() + target, frames.begin() + target + 2));
    }
    TRCloseHandle(h);
}

TEST_F(StoredContainers, ObjectsOutsideContainersBehindAnOversizedOne) {
    // A container of more data than the library writes, followed by
    // objects that lie outside containers: the look for a next container
    // reads on into the following fill, finds them and goes back.
    LaidOutFile laidOut = LayOut({Stored(kBlockSize + 28)});
    std::vector<Bytes> loose;
    for (uint32_t i = 0; i < 3000; ++i) {
        loose.push_back(MakeObject(201, kFrameSize, i));
        Append(laidOut.bytes, loose.back());
    }
    HANDLE h = Open(laidOut);
    std::vector<Bytes> expected = laidOut.objects;
    expected.insert(expected.end(), loose.begin(), loose.end());
    const std::vector<Bytes> read = ReadAllObjects(h);
    EXPECT_EQ(read.size(), expected.size());
    EXPECT_TRUE(read == expected);
    TRCloseHandle(h);
}

struct DamageCase {
    const char* name;
    // Changes the file whose second container is a full stored one.
    void (*damage)(LaidOutFile& file);
    // Objects still read whole: those before the damage.
    size_t objectsRead;
};

class StoredDamage : public StoredContainers, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(StoredDamage, ReadingEndsAtTheDamage) {
    LaidOutFile laidOut = LayOut({Stored(kBlockSize - 16), Stored(kBlockSize - 1)});
    GetParam().damage(laidOut);
    HANDLE h = Open(laidOut);
    const std::vector<Bytes> read = ReadAllObjects(h);
    EXPECT_EQ(read, std::vector<Bytes>(laidOut.objects.begin(),
                                       laidOut.objects.begin() + GetParam().objectsRead));
    TRCloseHandle(h);
}

// The first container holds objects 0 to 2729 and the first 16 bytes of
// object 2730, whose other 32 bytes begin the second.
const DamageCase kDamages[] = {
    {"FileEndsInThePaddingOfTheSecond",
     [](LaidOutFile& file) { file.bytes.resize(file.bytes.size() - 1); }, 2730},
    {"SecondClaimsMoreThanTheFileHolds",
     [](LaidOutFile& file) {
         Put32(file.bytes, file.containerStarts[1] + 8, kContainerHeaderBytes + kBlockSize + 64);
     },
     2730},
    {"BadSignatureInsideTheSecond",
     [](LaidOutFile& file) {
         // Object 2740.
         file.bytes[file.containerStarts[1] + kContainerHeaderBytes + 32 + 9 * kFrameSize] ^= 0xFF;
     },
     2740},
    {"SecondIsNoContainer",
     [](LaidOutFile& file) { Put32(file.bytes, file.containerStarts[1] + 12, 9); }, 2730},
};

INSTANTIATE_TEST_SUITE_P(Files, StoredDamage, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace travik_test
