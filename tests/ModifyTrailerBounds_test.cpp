// Modify mode at the file version where the index part came in: from 4010600
// on the header's trailing section is where the new comment part goes, and a
// header that puts it inside the data is refused; before that version the
// comment part is appended and the data stays whole either way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "LayoutBytes.h"
#include "TestFiles.h"
#include "travik.h"

namespace travik_test {
namespace {

struct VersionCase {
    uint32_t apiNumber;
    bool appended;
};

class ModifyAtTheIndexVersion : public ::testing::TestWithParam<VersionCase> {};

TEST_P(ModifyAtTheIndexVersion, NeverWritesIntoTheData) {
    ScratchFile file;
    HANDLE h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_WRITE);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    std::vector<Bytes> frames;
    for (uint32_t n = 0; n < 20; ++n) {
        frames.push_back(MakeObject(1, 48, n, kObjectHeaderSize, TRAVIK_TIME_ONE_NANS, n));
        ASSERT_TRUE(TRWriteObject(h, AsHeader(frames.back())));
        if (n % 5 == 4) {
            ASSERT_TRUE(TRFlushFileBuffers(h, 1));
        }
    }
    ASSERT_TRUE(TRSetCommentAttributeString(h, L"driver", L"Ada"));
    ASSERT_TRUE(TRCloseHandle(h));

    // A comment part said to be the first data container: a container like
    // any comment part, but of frames.
    Bytes bytes = ReadBytes(file.path());
    const std::vector<ContainerInfo> containers =
        ParseContainers(bytes, kFileHeaderBytes, Get64(bytes, kIndexOffsetAt));
    ASSERT_GE(containers.size(), 4u);
    Put32(bytes, kApiNumberAt, GetParam().apiNumber);
    Put64(bytes, kIndexOffsetAt, kFileHeaderBytes);
    Put32(bytes, kIndexSizeAt, 0);
    Put32(bytes, kCommentSizeAt, static_cast<uint32_t>(EndOf(containers[0]) - kFileHeaderBytes));
    WriteBytes(file.path(), bytes);

    h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_MODIFY);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    ASSERT_TRUE(TRSetCommentAttributeString(h, L"driver", L"Bea"));
    const bool closed = TRCloseHandle(h) != 0;
    const Bytes after = ReadBytes(file.path());
    if (GetParam().appended) {
        EXPECT_TRUE(closed);
        ASSERT_GT(after.size(), bytes.size());
        EXPECT_EQ(Bytes(after.begin() + kFileHeaderBytes, after.begin() + bytes.size()),
                  Bytes(bytes.begin() + kFileHeaderBytes, bytes.end()));
        // A file of this version has no index part that ends its objects.
        h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_READ);
        ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
        const std::vector<Bytes> read = ReadAllObjects(h);
        ASSERT_GE(read.size(), frames.size());
        EXPECT_EQ(std::vector<Bytes>(read.begin(), read.begin() + frames.size()), frames);
        EXPECT_TRUE(TRCloseHandle(h));
    } else {
        EXPECT_FALSE(closed) << "the change did not reach the file";
        EXPECT_EQ(after, bytes);
    }
}

INSTANTIATE_TEST_SUITE_P(BelowAndAtIt, ModifyAtTheIndexVersion,
                         ::testing::Values(VersionCase{4010599, true}, VersionCase{4010600, false}),
                         [](const ::testing::TestParamInfo<VersionCase>& info) {
                             return "api" + std::to_string(info.param.apiNumber);
                         });

// One CAN frame and one comment attribute, closed: the file's bytes.
Bytes RecordedWithAComment(const ScratchFile& file) {
    HANDLE h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_WRITE);
    EXPECT_NE(h, TRAVIK_INVALID_HANDLE);
    Bytes frame = MakeObject(1, 48, 1, kObjectHeaderSize, TRAVIK_TIME_ONE_NANS, 1);
    EXPECT_TRUE(TRWriteObject(h, AsHeader(frame)));
    EXPECT_TRUE(TRSetCommentAttributeString(h, L"driver", L"Ada"));
    EXPECT_TRUE(TRCloseHandle(h));
    return ReadBytes(file.path());
}

// Writes bytes as the file; a modification of its comments must then fail
// and leave every byte.
void ExpectModifyLeavesAlone(const ScratchFile& file, const Bytes& bytes) {
    WriteBytes(file.path(), bytes);
    HANDLE h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_MODIFY);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    ASSERT_TRUE(TRSetCommentAttributeString(h, L"driver", L"Bea"));
    EXPECT_FALSE(TRCloseHandle(h)) << "the change did not reach the file";
    EXPECT_EQ(ReadBytes(file.path()), bytes);
}

// A header whose comment part is the index part (the index said to be
// empty): the objects there are not comments, so nothing is rewritten.
TEST(ModifyTrailerChecks, CommentPartOfObjectsOfAnotherTypeIsLeftAlone) {
    ScratchFile file;
    Bytes bytes = RecordedWithAComment(file);
    const uint32_t indexSize = Get32(bytes, kIndexSizeAt);
    ASSERT_GT(indexSize, 0u);
    Put32(bytes, kIndexSizeAt, 0);
    Put32(bytes, kCommentSizeAt, indexSize);
    ExpectModifyLeavesAlone(file, bytes);
}

// A comment part whose container ends inside a comment object's header is no
// whole comment part: modify mode leaves it alone.
TEST(ModifyTrailerChecks, CommentPartEndingInsideAnObjectHeaderIsLeftAlone) {
    ScratchFile file;
    Bytes bytes = RecordedWithAComment(file);
    const uint64_t commentPosition = Get64(bytes, kIndexOffsetAt) + Get32(bytes, kIndexSizeAt);
    bytes.resize(commentPosition);
    // A whole comment ("a" = "b"), then the first 8 bytes of another.
    Bytes comment(48 + 16, 0);
    std::memcpy(comment.data(), "LOBJ", 4);
    Put16(comment, 4, kObjectHeaderSize);
    Put16(comment, 6, 1);
    Put32(comment, 8, static_cast<uint32_t>(comment.size()));
    Put32(comment, 12, 65);
    Put32(comment, 40, 16);
    Put32(comment, 48, 'a');
    Put32(comment, 56, 'b');
    Bytes data = comment;
    data.insert(data.end(), comment.begin(), comment.begin() + 8);
    const Bytes part = ContainerBytes(data, 0, static_cast<uint32_t>(data.size()));
    Append(bytes, part);
    Put32(bytes, kCommentSizeAt, static_cast<uint32_t>(part.size()));
    Put64(bytes, kFileSizeAt, bytes.size());
    ExpectModifyLeavesAlone(file, bytes);
}

// A header whose index and comment parts are whole, sound containers, but
// lie inside the data (copied into a stored container there): the new
// comment part would be written over data, so modify mode leaves it alone.
TEST(ModifyTrailerChecks, TrailingSectionInsideADataContainerIsLeftAlone) {
    ScratchFile file;
    const Bytes recorded = RecordedWithAComment(file);
    const uint64_t indexOffset = Get64(recorded, kIndexOffsetAt);
    Bytes data(recorded.begin() + kFileHeaderBytes, recorded.end());
    const uint64_t trailerInData = indexOffset - kFileHeaderBytes;
    Bytes bytes(recorded.begin(), recorded.begin() + kFileHeaderBytes);
    Append(bytes, StoredContainer(data));
    Put64(bytes, kIndexOffsetAt, kFileHeaderBytes + kContainerHeaderBytes + trailerInData);
    Put64(bytes, kFileSizeAt, bytes.size());
    ExpectModifyLeavesAlone(file, bytes);
}

// A file whose trailing section ends with its index part, where the file
// ends: the comment part goes where the file ends, and reads back.
TEST(ModifyTrailerChecks, CommentPartAtTheEndOfTheFileIsWritten) {
    ScratchFile file;
    Bytes bytes = RecordedWithAComment(file);
    const uint64_t commentPosition = Get64(bytes, kIndexOffsetAt) + Get32(bytes, kIndexSizeAt);
    bytes.resize(commentPosition);
    Put32(bytes, kCommentSizeAt, 0);
    Put64(bytes, kFileSizeAt, bytes.size());
    WriteBytes(file.path(), bytes);
    HANDLE h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_MODIFY);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    ASSERT_TRUE(TRSetCommentAttributeString(h, L"driver", L"Bea"));
    EXPECT_TRUE(TRCloseHandle(h));
    const Bytes modified = ReadBytes(file.path());
    ASSERT_GT(modified.size(), bytes.size());
    EXPECT_TRUE(std::equal(bytes.begin() + kFileHeaderBytes, bytes.end(),
                           modified.begin() + kFileHeaderBytes))
        << "data and index stay as they were";
    h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_READ);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    uint32_t count = 0;
    ASSERT_TRUE(TRGetNumCommentAttributes(h, &count));
    EXPECT_EQ(count, 1u);
    EXPECT_TRUE(TRCloseHandle(h));
}

}  // namespace
}  // namespace travik_test
