// KFileStream: opening by access value, short reads at the end of the file,
// commit and seek rules, and the shared position of a modify stream.
#include "FileStream.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <vector>

#include "AccessMode.h"
#include "TestFiles.h"

namespace {

using travik::kAccessModify;
using travik::kAccessRead;
using travik::kAccessWrite;
using travik_test::FileExists;
using travik_test::MakePipeWithReader;
using travik_test::ReadBytes;
using travik_test::ScratchFile;
using travik_test::WriteBytes;
using Bytes = std::vector<uint8_t>;

// Runs single streams over files of known bytes and compares return values, counts, positions and
// the resulting file. Pattern gives byte i the value i * 13 + 1 cut to 8 bits (1, 14, 27 and so
// on), which repeats only after 256 bytes, so data read at a slightly wrong offset does not match.
// Output variables often start at 77, which tells a value left alone from one set to 0. Streams
// that write are mostly closed by an inner block before the file is read back; the commit test
// reads it with the stream still open.
Bytes Pattern(size_t length) {
    Bytes bytes(length);
    for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(i * 13 + 1);
    return bytes;
}

// The value is signed because relative seeks go backwards too, such as -30 from the current
// position.
LARGE_INTEGER Offset(int64_t value) {
    LARGE_INTEGER offset;
    offset.QuadPart = value;
    return offset;
}

// Current position, asked the library's way: a seek by 0 from here.
uint64_t Position(KFileStream& stream) {
    ULARGE_INTEGER position{};
    EXPECT_TRUE(stream.Seek(Offset(0), 1, &position));
    return position.QuadPart;
}

// GoogleTest builds a new fixture for each test, so each has its own scratch path, and no file
// exists there until Fill or a write stream makes one.
class FileStreamTest : public testing::Test {
protected:
    void Fill(size_t length) { WriteBytes(file.path(), Pattern(length)); }
    ScratchFile file;
};

TEST_F(FileStreamTest, NoFileForAnyOtherAccessValue) {
    Fill(100);
    for (uint32_t access : {0u, 0x80000001u, 0x40000001u, 0x20000000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(access);
        KFileStream stream(file.path(), access);
        EXPECT_FALSE(stream.IsOpen());
        uint8_t buffer[8] = {};
        // With no file behind the stream every call is refused before it touches its output, so
        // both 77s must survive.
        uint32_t count = 77;
        ULARGE_INTEGER position;
        position.QuadPart = 77;
        EXPECT_FALSE(stream.Read(buffer, sizeof buffer, count));
        EXPECT_FALSE(stream.Write(buffer, sizeof buffer, count));
        EXPECT_FALSE(stream.Commit(0));
        EXPECT_FALSE(stream.Seek(Offset(0), 0, &position));
        EXPECT_EQ(77u, count);
        EXPECT_EQ(77u, position.QuadPart);
    }
    EXPECT_EQ(Pattern(100), ReadBytes(file.path()));
}

TEST_F(FileStreamTest, MissingFileOpensOnlyForWriting) {
    // The write stream has to come last, since it creates the file whose absence the two refusals
    // depend on. Each temporary stream is closed at the end of its statement.
    EXPECT_FALSE(KFileStream(file.path(), kAccessRead).IsOpen());
    EXPECT_FALSE(KFileStream(file.path(), kAccessModify).IsOpen());
    EXPECT_FALSE(FileExists(file.path()));
    EXPECT_TRUE(KFileStream(file.path(), kAccessWrite).IsOpen());
    EXPECT_TRUE(FileExists(file.path()));
}

TEST_F(FileStreamTest, ReadingPastTheEndGivesShortCounts) {
    Fill(140);
    KFileStream stream(file.path(), kAccessRead);
    ASSERT_TRUE(stream.IsOpen());
    Bytes buffer(100);
    uint32_t count = 0;
    ASSERT_TRUE(stream.Read(buffer.data(), 100, count));
    EXPECT_EQ(100u, count);
    ASSERT_TRUE(stream.Read(buffer.data(), 100, count));
    EXPECT_EQ(40u, count);
    const Bytes content = Pattern(140);
    EXPECT_EQ(Bytes(content.begin() + 100, content.end()),
              Bytes(buffer.begin(), buffer.begin() + 40));
    // At the very end a read still succeeds and reports 0 bytes, so a caller finds the end by the
    // count and not by the return value. Here 140 bytes come as 100, 40 and 0.
    count = 77;
    ASSERT_TRUE(stream.Read(buffer.data(), 100, count));
    EXPECT_EQ(0u, count);
    // The stream stays usable after meeting the end.
    EXPECT_EQ(140u, Position(stream));
    ASSERT_TRUE(stream.Seek(Offset(10), 0, nullptr));
    ASSERT_TRUE(stream.Read(buffer.data(), 1, count));
    EXPECT_EQ(content[10], buffer[0]);
}

TEST_F(FileStreamTest, CommitOnlyFlushesAWriteStream) {
    struct Case {
        uint32_t access;
        uint32_t flags;
        bool committed;
    };
    const Case kCases[] = {{kAccessWrite, 0, true},   {kAccessWrite, 1, false},
                           {kAccessRead, 0, false},   {kAccessRead, 1, false},
                           {kAccessModify, 0, false}, {kAccessModify, 1, false}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.access << " flags " << c.flags);
        // Filled again for each case, because the write streams among them empty the file.
        Fill(20);
        KFileStream stream(file.path(), c.access);
        ASSERT_TRUE(stream.IsOpen());
        EXPECT_EQ(c.committed, stream.Commit(c.flags));
    }
}

TEST_F(FileStreamTest, CommitPutsWrittenBytesIntoTheFile) {
    KFileStream stream(file.path(), kAccessWrite);
    uint32_t written = 0;
    ASSERT_TRUE(stream.Write(Pattern(30).data(), 30, written));
    EXPECT_EQ(30u, written);
    ASSERT_TRUE(stream.Commit(0));
    // The stream is still open here, so the bytes got into the file through the commit and not
    // through closing.
    EXPECT_EQ(Pattern(30), ReadBytes(file.path()));
}

// A pipe opens for writing but has no position to write at: no byte goes in.
TEST_F(FileStreamTest, WriteNeedsAFilePosition) {
    // The reading end is opened first, as opening a pipe for writing otherwise waits for a reader.
    const int reader = MakePipeWithReader(file.path());
    ASSERT_GE(reader, 0);
    {
        KFileStream stream(file.path(), kAccessWrite);
        ASSERT_TRUE(stream.IsOpen());
        uint32_t written = 77;
        EXPECT_FALSE(stream.Write(Pattern(30).data(), 30, written));
        EXPECT_EQ(77u, written);
    }
    uint8_t buffer[30];
    // A result of 0 means end of file: the block above has closed the writing end, and no byte was
    // left in the pipe.
    EXPECT_EQ(0, read(reader, buffer, sizeof buffer));
    close(reader);
}

TEST_F(FileStreamTest, SeekOrigins) {
    Fill(1000);
    for (uint32_t access : {kAccessRead, kAccessModify}) {
        SCOPED_TRACE(access);
        KFileStream stream(file.path(), access);
        ULARGE_INTEGER position{};
        // Origin 0 counts from the start, 1 from the current position and 2 from the end: 100,
        // then 100 - 30 = 70, then 1000 - 10 = 990.
        ASSERT_TRUE(stream.Seek(Offset(100), 0, &position));
        EXPECT_EQ(100u, position.QuadPart);
        ASSERT_TRUE(stream.Seek(Offset(-30), 1, &position));
        EXPECT_EQ(70u, position.QuadPart);
        ASSERT_TRUE(stream.Seek(Offset(-10), 2, &position));
        EXPECT_EQ(990u, position.QuadPart);
        position.QuadPart = 5;
        // An unknown origin is turned down without harm: the output keeps its 5 and the stream
        // stays at 990, still usable.
        EXPECT_FALSE(stream.Seek(Offset(0), 3, &position));
        EXPECT_EQ(5u, position.QuadPart);
        EXPECT_EQ(990u, Position(stream));
    }
}

TEST_F(FileStreamTest, PositionFollowsReads) {
    Fill(50);
    KFileStream stream(file.path(), kAccessRead);
    uint8_t buffer[16];
    uint32_t count = 0;
    ASSERT_TRUE(stream.Read(buffer, 16, count));
    EXPECT_EQ(16u, Position(stream));
}

TEST_F(FileStreamTest, FailedSeekLeavesTheStreamUnusable) {
    Fill(50);
    KFileStream stream(file.path(), kAccessRead);
    ULARGE_INTEGER position{};
    EXPECT_FALSE(stream.Seek(Offset(-1), 0, &position));
    // A seek to before the start does write its output, with all bits set, unlike the refusal of
    // an unknown origin.
    EXPECT_EQ(~uint64_t(0), position.QuadPart);
    uint8_t buffer[4];
    uint32_t count = 77;
    EXPECT_FALSE(stream.Read(buffer, 4, count));
    EXPECT_EQ(77u, count);
    // Not even a valid seek to the start revives the stream; a caller has to open a new one.
    EXPECT_FALSE(stream.Seek(Offset(0), 0, nullptr));
}

TEST_F(FileStreamTest, WriteStreamEmptiesAnExistingFile) {
    Fill(1000);
    {
        KFileStream stream(file.path(), kAccessWrite);
        ASSERT_TRUE(stream.IsOpen());
        EXPECT_EQ(0u, Position(stream));
    }
    EXPECT_TRUE(ReadBytes(file.path()).empty());
}

// Reads and writes move the same position: 10 bytes read, 4 written at 10 to 13, and the next read
// starts at 14. A write therefore lands behind the last byte read unless the caller seeks first.
TEST_F(FileStreamTest, ModifyStreamKeepsTheFileAndSharesOnePosition) {
    Fill(1000);
    const uint8_t patch[4] = {0xDE, 0xAD, 0xBE, 0xEF};
    {
        KFileStream stream(file.path(), kAccessModify);
        ASSERT_TRUE(stream.IsOpen());
        uint8_t buffer[10];
        uint32_t count = 0;
        ASSERT_TRUE(stream.Read(buffer, 10, count));
        EXPECT_EQ(10u, Position(stream));
        uint32_t written = 0;
        ASSERT_TRUE(stream.Write(patch, 4, written));
        EXPECT_EQ(4u, written);
        EXPECT_EQ(14u, Position(stream));
        ASSERT_TRUE(stream.Read(buffer, 2, count));
        EXPECT_EQ(Pattern(1000)[14], buffer[0]);
    }
    Bytes expected = Pattern(1000);
    // Only bytes 10 to 13 differ, and the length is still 1000, so modifying neither empties nor
    // extends the file here.
    std::copy(patch, patch + 4, expected.begin() + 10);
    EXPECT_EQ(expected, ReadBytes(file.path()));
}

}  // namespace

// A device that takes no bytes: a write larger than the stream's own buffer
// reaches it at once, and a commit hands on what a small write left buffered.
TEST(FileStreamFull, WritesAndCommitsThatTheDeviceRefusesFail) {
    if (!FileExists("/dev/full")) GTEST_SKIP() << "this system has no /dev/full";
    {
        KFileStream stream("/dev/full", kAccessWrite);
        ASSERT_TRUE(stream.IsOpen());
        uint32_t written = 77;
        // The temporary from Pattern lives until the whole statement ends, so its data outlasts
        // the call. The count comes back as 0 here, whereas the pipe's failed write left it alone.
        EXPECT_FALSE(stream.Write(Pattern(1 << 20).data(), 1 << 20, written));
        EXPECT_EQ(0u, written);
    }
    {
        KFileStream stream("/dev/full", kAccessWrite);
        ASSERT_TRUE(stream.IsOpen());
        uint32_t written = 0;
        // Success here only means that the stream took the 30 bytes into its buffer. The device's
        // refusal comes out at the commit, so a caller who needs to know that the data arrived
        // must check that result too.
        ASSERT_TRUE(stream.Write(Pattern(30).data(), 30, written));
        EXPECT_EQ(30u, written);
        EXPECT_FALSE(stream.Commit(0));
    }
}
