// What the loading and the writing of the comment section report, and what
// closing a container does, on sessions that can do it and on sessions that
// cannot.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "LayoutBytes.h"
#include "TestFiles.h"
#include "travik.h"
#include "travikfile.h"

namespace travik_test {
namespace {

void WriteFile(const std::string& path, bool withAttribute) {
    HANDLE h = TRCreateFile(path.c_str(), TRAVIK_ACCESS_WRITE);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    Bytes frame = MakeObject(1, 48, 1, kObjectHeaderSize, TRAVIK_TIME_ONE_NANS, 10);
    ASSERT_TRUE(TRWriteObject(h, AsHeader(frame)));
    if (withAttribute) {
        ASSERT_TRUE(TRSetCommentAttributeString(h, L"driver", L"Ada"));
    }
    ASSERT_TRUE(TRCloseHandle(h));
}

KTRFile* Session(HANDLE h) {
    return static_cast<KTRFile*>(h);
}

TEST(CommentSectionResults, LoadingOnASessionWithoutBuffersFails) {
    auto session = std::make_unique<KTRFile>();
    session->commentsLoaded = false;
    EXPECT_FALSE(session->ReadLoggingComment());
    EXPECT_TRUE(session->commentsLoaded) << "the file is not asked again";
}

TEST(CommentSectionResults, WritingOnASessionWithoutAWriteBufferFails) {
    auto session = std::make_unique<KTRFile>();
    EXPECT_FALSE(session->WriteLoggingComment());

    // A reading session of a file without attributes has nothing to write,
    // and still nowhere to write it.
    ScratchFile file;
    WriteFile(file.path(), false);
    const Bytes before = ReadBytes(file.path());
    HANDLE h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_READ);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    EXPECT_FALSE(Session(h)->WriteLoggingComment());
    EXPECT_TRUE(TRCloseHandle(h));
    EXPECT_EQ(ReadBytes(file.path()), before);
}

// Closing a container needs a write buffer to take it from; a session
// without one has nothing to close, and its file stays as it was.
TEST(CommentSectionResults, ClosingTheContainerOfASessionThatCannotWriteDoesNothing) {
    ScratchFile file;
    WriteFile(file.path(), true);
    const Bytes before = ReadBytes(file.path());
    HANDLE h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_READ);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    EXPECT_TRUE(Session(h)->StreamFlush());
    EXPECT_EQ(ReadAllObjects(h).size(), 1u);
    EXPECT_TRUE(TRCloseHandle(h));
    EXPECT_EQ(ReadBytes(file.path()), before);
}

struct LoadCase {
    const char* name;
    bool withAttribute;
    bool readFirst;       // the first object is read before the load
    uint32_t apiNumber;   // put in the header; 0 keeps the writer's
    size_t attributes;    // loaded
};

class CommentSectionLoad : public ::testing::TestWithParam<LoadCase> {};

// Loading succeeds with or without a comment part and leaves the reader
// where it was.
TEST_P(CommentSectionLoad, SucceedsAndTheReadingGoesOnWhereItWas) {
    ScratchFile file;
    WriteFile(file.path(), GetParam().withAttribute);
    if (GetParam().apiNumber != 0) {
        Bytes bytes = ReadBytes(file.path());
        Put32(bytes, kApiNumberAt, GetParam().apiNumber);
        WriteBytes(file.path(), bytes);
    }
    HANDLE h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_READ);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    const std::vector<Bytes> all = ReadAllObjects(h);
    ASSERT_EQ(all.size(), 1u);
    TRCloseHandle(h);

    h = TRCreateFile(file.c_str(), TRAVIK_ACCESS_READ);
    ASSERT_NE(h, TRAVIK_INVALID_HANDLE);
    if (GetParam().readFirst) {
        ASSERT_EQ(ReadAllObjects(h), all);
    }
    ASSERT_FALSE(Session(h)->commentsLoaded);
    EXPECT_TRUE(Session(h)->ReadLoggingComment());
    EXPECT_EQ(Session(h)->commentAttributes.size(), GetParam().attributes);
    EXPECT_EQ(ReadAllObjects(h), GetParam().readFirst ? std::vector<Bytes>{} : all);
    EXPECT_TRUE(TRCloseHandle(h));
}

INSTANTIATE_TEST_SUITE_P(Files, CommentSectionLoad,
                         ::testing::Values(
                             LoadCase{"WithAttributeBeforeReading", true, false, 0, 1},
                             LoadCase{"WithAttributeAfterReading", true, true, 0, 1},
                             LoadCase{"WithoutAttributes", false, false, 0, 0},
                             // Comment parts came with version 5010000.
                             LoadCase{"WithAttributeInVersion5010000", true, false, 5010000, 1},
                             LoadCase{"WithAttributeInVersion5009999", true, false, 5009999, 0}),
                         [](const ::testing::TestParamInfo<LoadCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace travik_test
