// The bytes of written files, compared with log containers that zlib builds
// directly from the same object bytes.
#include <gtest/gtest.h>

#include <ostream>

#include "ForwardingStream.h"
#include "LayoutBytes.h"
#include "TestFiles.h"
#include "travik.h"
#include "travikfile.h"

namespace travik_test {
namespace {

// 266 objects of 1000 bytes and one of 241: two full buffers and a third of
// 4097 bytes (stored, that is one padding byte), with an object across each
// buffer boundary.
std::vector<Bytes> ThreeBufferSample() {
    std::vector<Bytes> objects;
    for (uint32_t i = 0; i < 266; ++i)
        objects.push_back(MakeObject(1, 1000, i, kObjectHeaderSize, 1, i * 100));
    objects.push_back(MakeObject(1, 241, 266, kObjectHeaderSize, 1, 26600));
    return objects;
}

Bytes Concatenated(const std::vector<Bytes>& objects) {
    Bytes all;
    for (const Bytes& object : objects) Append(all, object);
    return all;
}

// Writes the objects at the level; each entry i of flushAfter asks for one
// more container after object i.
Bytes WriteAndClose(const ScratchFile& file, uint32_t level, std::vector<Bytes> objects,
                    const std::vector<size_t>& flushAfter = {}) {
    HANDLE h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_WRITE);
    EXPECT_NE(h, TRAVIK_INVALID_HANDLE);
    EXPECT_TRUE(TRSetWriteOptions(h, level, 0));
    for (size_t i = 0; i < objects.size(); ++i) {
        EXPECT_TRUE(TRWriteObject(h, AsHeader(objects[i]))) << "object " << i;
        for (size_t n = std::count(flushAfter.begin(), flushAfter.end(), i); n > 0; --n) {
            EXPECT_TRUE(TRFlushFileBuffers(h, 1));
        }
    }
    EXPECT_TRUE(TRCloseHandle(h));
    return ReadBytes(file.path());
}

// Compares the data containers (everything between the file header and
// indexOffset) with the expected ones, header field by header field.
void ExpectDataContainers(const Bytes& file, const Bytes& expected) {
    const uint64_t indexOffset = Get64(file, 72);
    ASSERT_EQ(indexOffset, kFileHeaderBytes + expected.size());
    const auto actual = ParseContainers(file, kFileHeaderBytes, indexOffset);
    const auto wanted = ParseContainers(expected, 0, expected.size());
    ASSERT_EQ(actual.size(), wanted.size());
    for (size_t i = 0; i < wanted.size(); ++i) {
        SCOPED_TRACE("container " + std::to_string(i));
        const ContainerInfo& a = actual[i];
        const ContainerInfo& w = wanted[i];
        ASSERT_EQ(a.offset, kFileHeaderBytes + w.offset);
        for (size_t field = 4; field < kContainerHeaderBytes; field += 4) {
            EXPECT_EQ(Get32(file, a.offset + field), Get32(expected, w.offset + field))
                << "header bytes " << field;
        }
        EXPECT_EQ(FirstDifference(file, a.offset, expected, w.offset, EndOf(w) - w.offset), -1);
    }
}

// Sum of (32 + uncompressedDataSize) over the containers from `from` to the
// end of the file, which must be covered by them exactly.
uint64_t UncompressedBytesOfContainers(const Bytes& file, uint64_t from) {
    const auto containers = ParseContainers(file, from, file.size());
    EXPECT_FALSE(containers.empty());
    if (containers.empty()) return 0;
    EXPECT_EQ(EndOf(containers.back()), file.size());
    uint64_t sum = 0;
    for (const ContainerInfo& c : containers) sum += kContainerHeaderBytes + c.uncompressedDataSize;
    return sum;
}

class ContainerBytesTest : public ::testing::TestWithParam<uint32_t> {};

TEST_P(ContainerBytesTest, DataContainersAreTheZlibBlocksOfTheObjectBytes) {
    const uint32_t level = GetParam();
    const std::vector<Bytes> objects = ThreeBufferSample();
    const Bytes objectBytes = Concatenated(objects);
    ScratchFile file;
    const Bytes bytes = WriteAndClose(file, level, objects);
    const Bytes expected = ExpectedContainers(objectBytes, static_cast<int>(level));
    ExpectDataContainers(bytes, expected);
}

// A session keeps its deflate state from one container to the next: each
// container must still be zlib's own block at the level set when it was
// written, the first after a change of level too.
TEST(ContainerBytes, EachContainerHasTheLevelSetWhenItWasWritten) {
    std::vector<Bytes> objects = ThreeBufferSample();
    const uint32_t levels[] = {6, 6, 1, 0, 9, 6};
    constexpr size_t kPerContainer = 40;
    ScratchFile file;
    HANDLE h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_WRITE);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    Bytes expected;
    size_t next = 0;
    for (const uint32_t level : levels) {
        EXPECT_TRUE(TRSetWriteOptions(h, level, 0));
        Bytes block;
        for (const size_t end = next + kPerContainer; next < end; ++next) {
            EXPECT_TRUE(TRWriteObject(h, AsHeader(objects[next])));
            Append(block, objects[next]);
        }
        // Closing writes the last container.
        if (next < kPerContainer * std::size(levels)) {
            EXPECT_TRUE(TRFlushFileBuffers(h, 1));
        }
        Append(expected, ExpectedContainer(block.data(), block.size(), static_cast<int>(level)));
    }
    EXPECT_TRUE(TRCloseHandle(h));
    ExpectDataContainers(ReadBytes(file.path()), expected);
}

TEST_P(ContainerBytesTest, FileHeaderCarriesTheFinalValues) {
    const uint32_t level = GetParam();
    const std::vector<Bytes> objects = ThreeBufferSample();
    const Bytes objectBytes = Concatenated(objects);
    ScratchFile file;
    const Bytes bytes = WriteAndClose(file, level, objects);
    const uint64_t dataEnd =
        kFileHeaderBytes + ExpectedContainers(objectBytes, static_cast<int>(level)).size();
    ASSERT_GT(bytes.size(), dataEnd);

    struct Field {
        const char* name;
        size_t offset;
        size_t width;
        uint64_t value;
    };
    const Field fields[] = {
        {"signature", 0, 4, 0x47474F4C},
        {"headerSize", 4, 4, kFileHeaderBytes},
        {"apiNumber", 8, 4, kApiNumber},
        {"applicationId", 12, 1, 0},
        {"compressionLevel", 13, 1, level},
        {"applicationMajor", 14, 1, 0},
        {"applicationMinor", 15, 1, 0},
        {"fileSize", 16, 8, bytes.size()},
        {"uncompressedFileSize", 24, 8,
         kFileHeaderBytes + objectBytes.size() + 3 * kContainerHeaderBytes +
             UncompressedBytesOfContainers(bytes, dataEnd)},
        {"objectCount", 32, 4, objects.size()},
        {"applicationBuild", 36, 1, 0},
        {"reserved", 37, 3, 0},
        {"measurementStartTime", 40, 8, 0},
        {"measurementStartTime", 48, 8, 0},
        {"lastObjectTime", 56, 8, 0},
        {"lastObjectTime", 64, 8, 0},
        {"indexOffset", 72, 8, dataEnd},
    };
    for (const Field& field : fields) {
        EXPECT_EQ(GetLE(bytes, field.offset, field.width), field.value) << field.name;
    }
    EXPECT_EQ(dataEnd + Get32(bytes, 80) + Get32(bytes, 84), bytes.size())
        << "indexSize and commentSize cover the rest of the file";
    EXPECT_EQ(FirstDifference(bytes, 88, Bytes(56), 0, 56), -1) << "reserved tail";
}

INSTANTIATE_TEST_SUITE_P(Levels, ContainerBytesTest, ::testing::Values(6u, 1u, 0u),
                         [](const auto& info) { return "Level" + std::to_string(info.param); });

class EmptyFlushTest : public ::testing::TestWithParam<uint32_t> {};

TEST_P(EmptyFlushTest, EmptyBufferBecomesAnEmptyContainerThatReadingPasses) {
    const int level = static_cast<int>(GetParam());
    std::vector<Bytes> objects = {MakeObject(1, 100, 1), MakeObject(1, 70, 2)};
    ScratchFile file;
    // After the first object: a container for it, then an empty one.
    const Bytes bytes = WriteAndClose(file, GetParam(), objects, {0, 0});

    Bytes expected = ExpectedContainer(objects[0].data(), objects[0].size(), level);
    const Bytes empty = ExpectedContainer(nullptr, 0, level);
    EXPECT_EQ(Get32(empty, 24), 0u);
    if (level != 0) {
        EXPECT_EQ(Get32(empty, 8), kContainerHeaderBytes + 8) << "zlib of no bytes";
    }
    Append(expected, empty);
    Append(expected, ExpectedContainer(objects[1].data(), objects[1].size(), level));
    ExpectDataContainers(bytes, expected);

    HANDLE h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_READ);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    EXPECT_EQ(ReadAllObjects(h), objects);
    EXPECT_TRUE(TRCloseHandle(h));
}

INSTANTIATE_TEST_SUITE_P(Levels, EmptyFlushTest, ::testing::Values(6u, 0u),
                         [](const auto& info) { return "Level" + std::to_string(info.param); });

// A file that refuses the one write with the given number (0 the first)
// and takes all others.
class OneFailedWrite : public ForwardingStream {
public:
    OneFailedWrite(IFileStream* inner, int refused) : ForwardingStream(inner), refused(refused) {}
    bool Write(const void* buffer, uint32_t count, uint32_t& bytesWritten) override {
        if (writes++ == refused) return false;
        return inner->Write(buffer, count, bytesWritten);
    }

private:
    int refused;
    int writes = 0;
};

struct RefusedWriteCase {
    const char* name;
    int refused;  // 0 header, 1 data, 2 padding
};

void PrintTo(const RefusedWriteCase& c, std::ostream* out) {
    *out << c.name;
}

// A container that does not reach the file whole fails the session: the
// statistics and the next container's place stay those of the file's sound
// part, which ends where the torn container began, and the buffer is kept
// for the container that closing writes there.
class RefusedContainerWriteTest : public ::testing::TestWithParam<RefusedWriteCase> {};

TEST_P(RefusedContainerWriteTest, FailsTheSessionAndKeepsTheBuffer) {
    const RefusedWriteCase& c = GetParam();
    ScratchFile file;
    HANDLE h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_WRITE);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    ASSERT_TRUE(TRSetWriteOptions(h, 0, 0));
    // Stored, 101 data bytes: header, data and one padding byte are three writes.
    Bytes object = MakeObject(1, 101, 1);
    ASSERT_TRUE(TRWriteObject(h, AsHeader(object)));
    auto* session = static_cast<KTRFile*>(h);
    auto* stream = new OneFailedWrite(session->stream, c.refused);
    session->stream = stream;
    const KTRFileStatistics_t before = Statistics(h);

    EXPECT_FALSE(TRFlushFileBuffers(h, 3));
    EXPECT_EQ(stream->commits, 0) << "no commit after a failed flush";
    const KTRFileStatistics_t after = Statistics(h);
    EXPECT_EQ(after.fileSize, before.fileSize);
    EXPECT_EQ(after.uncompressedFileSize, before.uncompressedFileSize);
    EXPECT_EQ(session->writeCache->getCachedByteCount(), object.size());
    EXPECT_EQ(session->objectCountAtLastFlush, 0u);
    EXPECT_EQ(session->positionOfLastContainer, kFileHeaderBytes);
    EXPECT_FALSE(TRWriteObject(h, AsHeader(object))) << "the session has failed";
    EXPECT_FALSE(TRFlushFileBuffers(h, 0));
    EXPECT_FALSE(TRCloseHandle(h));

    // Closing wrote the buffered object over the torn container.
    h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_READ);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    EXPECT_EQ(ReadAllObjects(h), std::vector<Bytes>{object});
    TRCloseHandle(h);
}

INSTANTIATE_TEST_SUITE_P(Writes, RefusedContainerWriteTest,
                         ::testing::Values(RefusedWriteCase{"Header", 0},
                                           RefusedWriteCase{"Data", 1},
                                           RefusedWriteCase{"Padding", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// The same when the buffer goes out because the next object does not fit:
// that object fails and leaves nothing in the buffer.
TEST(RefusedContainerWrite, ObjectThatNeededTheContainerFails) {
    ScratchFile file;
    HANDLE h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_WRITE);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    ASSERT_TRUE(TRSetWriteOptions(h, 0, 0));
    Bytes full = MakeObject(1, kBlockSize, 1);
    ASSERT_TRUE(TRWriteObject(h, AsHeader(full)));
    auto* session = static_cast<KTRFile*>(h);
    session->stream = new OneFailedWrite(session->stream, 0);

    Bytes next = MakeObject(1, 100, 2);
    EXPECT_FALSE(TRWriteObject(h, AsHeader(next)));
    const KTRFileStatistics_t statistics = Statistics(h);
    EXPECT_EQ(statistics.objectCount, 1u);
    EXPECT_EQ(statistics.fileSize, kFileHeaderBytes);
    EXPECT_EQ(session->positionOfLastContainer, kFileHeaderBytes);
    EXPECT_EQ(session->objectCountAtLastFlush, 0u);
    EXPECT_EQ(session->writeCache->getCachedByteCount(), kBlockSize);
    EXPECT_FALSE(TRCloseHandle(h));
}

// A container larger than the container buffer replaces the buffer with
// one of its own size; the objects in it read back whole.
class LargeContainerTest : public ::testing::TestWithParam<uint32_t> {};

TEST_P(LargeContainerTest, GetsABufferOfItsOwnSize) {
    const std::vector<Bytes> objects = {MakeObject(1, 150000, 1), MakeObject(300, 50000, 2)};
    const Bytes block = Concatenated(objects);
    Bytes bytes = FileHeaderBytes();
    Append(bytes, ExpectedContainer(block.data(), block.size(), static_cast<int>(GetParam())));
    Put64(bytes, kFileSizeAt, bytes.size());
    ScratchFile file;
    WriteBytes(file.path(), bytes);

    HANDLE h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_READ);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    const KTRFile* session = static_cast<KTRFile*>(h);
    EXPECT_EQ(session->containerCache->getCacheSize(), kBlockSize + 4096);
    KTRObjectHeaderBase_t header{};
    ASSERT_TRUE(TRPeekObject(h, &header));
    EXPECT_EQ(session->containerCache->getCacheSize(), block.size());
    EXPECT_TRUE(TRCloseHandle(h));

    h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_READ);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    EXPECT_EQ(ReadAllObjects(h), objects);
    EXPECT_TRUE(TRCloseHandle(h));
}

INSTANTIATE_TEST_SUITE_P(Levels, LargeContainerTest, ::testing::Values(6u, 0u),
                         [](const auto& info) { return "Level" + std::to_string(info.param); });

// Objects that fill the write buffer to its last byte, then what lets the
// buffer go out.
class FullBufferTest : public ::testing::TestWithParam<bool> {};

TEST_P(FullBufferTest, FullBufferWaitsForTheNextByteOrAFlush) {
    const bool flushInsteadOfWriting = GetParam();
    std::vector<Bytes> objects;
    for (uint32_t i = 0; i < 128; ++i) objects.push_back(MakeObject(1, 1024, i));
    const Bytes block = Concatenated(objects);
    ASSERT_EQ(block.size(), kBlockSize);

    ScratchFile file;
    HANDLE h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_WRITE);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    for (Bytes& object : objects) ASSERT_TRUE(TRWriteObject(h, AsHeader(object)));
    EXPECT_EQ(Statistics(h).fileSize, kFileHeaderBytes) << "a full buffer stays in memory";

    Bytes next = MakeObject(1, 16, 99, kBaseHeaderSize);
    if (flushInsteadOfWriting) {
        ASSERT_TRUE(TRFlushFileBuffers(h, 1));
    } else {
        ASSERT_TRUE(TRWriteObject(h, AsHeader(next)));
    }
    const Bytes container = ExpectedContainer(block.data(), block.size(), 6);
    const KTRFileStatistics_t statistics = Statistics(h);
    EXPECT_EQ(statistics.fileSize, kFileHeaderBytes + container.size());
    EXPECT_EQ(statistics.uncompressedFileSize, kFileHeaderBytes + kContainerHeaderBytes +
                                                   kBlockSize +
                                                   (flushInsteadOfWriting ? 0 : next.size()));
    ASSERT_TRUE(TRCloseHandle(h));

    const Bytes bytes = ReadBytes(file.path());
    ASSERT_GE(bytes.size(), kFileHeaderBytes + container.size());
    EXPECT_EQ(FirstDifference(bytes, kFileHeaderBytes, container, 0, container.size()), -1);
}

INSTANTIATE_TEST_SUITE_P(Emission, FullBufferTest, ::testing::Bool(), [](const auto& info) {
    return info.param ? std::string("ByFlush") : std::string("ByNextObject");
});

}  // namespace
}  // namespace travik_test
